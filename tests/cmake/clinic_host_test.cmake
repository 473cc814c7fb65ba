# The clinic address check of cmake/clinic_host.cmake, as a table:
#   cmake -DSOURCE_DIR=<repo> [-DNODE=<node>] -P tests/cmake/clinic_host_test.cmake
#
# Each row is "input" -> canonical form, or -> REFUSED. With Node at hand,
# every accepted row is also compared with what the WHATWG URL parser makes
# of "https://" + input + "/login": the page, the start URL and the window
# origin must name the host exactly as a browser does.

include(${SOURCE_DIR}/cmake/clinic_host.cmake)

# check(<input> <canonical form or REFUSED>)
function(check input expected)
    quelmira_clinic_host("${input}" host error)

    if(expected STREQUAL "REFUSED")
        if(NOT host STREQUAL "" OR error STREQUAL "")
            message(SEND_ERROR "'${input}': expected a refusal, got '${host}'")
            set_property(GLOBAL APPEND PROPERTY clinic_host_failures "${input}")
        endif()
    else()
        if(NOT host STREQUAL expected OR NOT error STREQUAL "")
            message(SEND_ERROR "'${input}': expected '${expected}', got '${host}' (${error})")
            set_property(GLOBAL APPEND PROPERTY clinic_host_failures "${input}")
        endif()
        if(NODE)
            execute_process(
                COMMAND ${NODE} -e "process.stdout.write(new URL('https://' + process.argv[1] + '/login').host)" "${input}"
                OUTPUT_VARIABLE browser_host RESULT_VARIABLE status)
            if(NOT status EQUAL 0 OR NOT browser_host STREQUAL host)
                message(SEND_ERROR "'${input}': the URL parser makes '${browser_host}' of it, the check '${host}'")
                set_property(GLOBAL APPEND PROPERTY clinic_host_failures "${input}")
            endif()
        endif()
    endif()
endfunction()

# Plain names, as before.
check("klinik.quelmira.id" "klinik.quelmira.id")
check("localhost" "localhost")
check("Klinik.Example.ID" "klinik.example.id")  # browsers lower-case host names
check("xn--klinik-9ua.id" "xn--klinik-9ua.id")  # an internationalised name in its ASCII form
check("a-b.c-d.id" "a-b.c-d.id")
# Names with a port.
check("klinik.local:8443" "klinik.local:8443")
check("klinik.local:1" "klinik.local:1")
check("klinik.local:65535" "klinik.local:65535")
check("klinik.local:443" "klinik.local")        # the https default port is dropped, as browsers do
check("klinik.local:80" "klinik.local:80")
# IPv4.
check("192.168.1.10" "192.168.1.10")
check("192.168.1.10:8080" "192.168.1.10:8080")
check("0.0.0.0" "0.0.0.0")
check("255.255.255.255:8443" "255.255.255.255:8443")
# IPv6 in brackets, written the way a browser serialises it.
check("[::1]" "[::1]")
check("[::1]:8443" "[::1]:8443")
check("[FE80:0:0:0:0:0:0:1]:8443" "[fe80::1]:8443")
check("[2001:db8:0:0:1:0:0:1]" "[2001:db8::1:0:0:1]")# first of two equally long zero runs
check("[2001:db8:0:1:0:0:0:1]" "[2001:db8:0:1::1]")# the longer zero run
check("[2001:db8:1:1:1:1:0:1]" "[2001:db8:1:1:1:1:0:1]")# a single zero group stays
check("[0:0:0:0:0:0:0:0]" "[::]")
check("[1::]" "[1::]")
check("[0001:00ab::0]" "[1:ab::]")
# Refused: could leave the attribute or script string, or change the URL.
check("klinik.local\"><script>" REFUSED)
check("klinik.local/evil" REFUSED)
check("klinik.local?x" REFUSED)
check("klinik.local#x" REFUSED)
check("user@klinik.local" REFUSED)
check("klinik.local " REFUSED)
check("klinik'local" REFUSED)
check("klinik\\local" REFUSED)
check("klinik_local" REFUSED)
check("https://klinik.local" REFUSED)
# Refused: not a host[:port].
check("" REFUSED)
check(":8443" REFUSED)
check("klinik.local:" REFUSED)
check("klinik.local:0" REFUSED)
check("klinik.local:65536" REFUSED)
check("klinik.local:08443" REFUSED)
check("klinik.local:8443:1" REFUSED)
check("klinik.local:-1" REFUSED)
check("klinik..local" REFUSED)
check(".klinik.local" REFUSED)
check("klinik.local." REFUSED)
check("-klinik.local" REFUSED)
check("klinik-.local" REFUSED)
check("klínik.id" REFUSED)          # non-ASCII: give the xn-- form
# Refused: would be read as a different IPv4 address, or none.
check("192.168.1.010" REFUSED)           # octal in a browser
check("192.168.1" REFUSED)               # 192.168.0.1 in a browser
check("256.1.1.1" REFUSED)
check("1.2.3.4.5" REFUSED)
check("klinik.123" REFUSED)
check("klinik.0x1f" REFUSED)
# Refused IPv6 forms.
check("::1" REFUSED)                     # needs brackets
check("fe80::1:8443" REFUSED)
check("[::1" REFUSED)
check("[]" REFUSED)
check("[fe80::1%eth0]" REFUSED)          # zone identifiers have no place in a URL
check("[::ffff:192.168.1.10]" REFUSED)   # embedded IPv4
check("[1:2:3:4:5:6:7]" REFUSED)
check("[1:2:3:4:5:6:7:8:9]" REFUSED)
check("[1:2:3:4::5:6:7:8]" REFUSED)
check("[1::2::3]" REFUSED)
check("[:1::2]" REFUSED)
check("[1:::2]" REFUSED)
check("[12345::1]" REFUSED)
check("[::g]" REFUSED)
check("[::1]8443" REFUSED)

# A label of 64 characters is one too many; 63 is the most.
string(REPEAT "a" 63 label63)
check("${label63}.id" "${label63}.id")
check("${label63}a.id" REFUSED)
# 253 characters in all is the most a name may have.
string(REPEAT "${label63}." 3 name)
string(APPEND name "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")
check("${name}" "${name}")
check("${name}a" REFUSED)

get_property(failed GLOBAL PROPERTY clinic_host_failures)
if(failed)
message(FATAL_ERROR "clinic address cases failed")
endif()
