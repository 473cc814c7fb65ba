#!/usr/bin/env bash
# Lays out the stand-in WebView2 runtime in a Wine prefix the way a real
# runtime is installed and registered. scripts/wine-run.sh runs it (through
# QUELMIRA_WINE_SETUP) after making the run's own prefix, with WINEPREFIX set.
#
# Environment:
#   QUELMIRA_STANDIN_DLL      the stand-in EmbeddedBrowserWebView.dll (Unix path)
#   QUELMIRA_STANDIN_VARIANT  what to lay out:
#     none             no runtime at all
#     stable           machine-wide stable runtime 143.0.3650.58: the EBWebView
#                      value of EdgeUpdate's ClientState key (32-bit view) names
#                      the version folder
#     user_stable      the same registered for the user (HKCU) only
#     pv_only          only the version "pv" of the Clients key; the runtime in
#                      the standard folder below Program Files (x86)
#     too_old          stable registration of a folder named 85.0.0.0
#     library_missing  stable registration of a folder without the library
#     beta_only        an Edge Beta registration only
#     stable_and_canary  both; the channel order decides
#     old_stable_and_beta  stable 85.0.0.0 and beta 143.0.3650.58
#     fixed_folder     the runtime in C:\quelmira-fixed, no registration (the
#                      test sets WEBVIEW2_BROWSER_EXECUTABLE_FOLDER)
#     policy_folder    the same folder named by the BrowserExecutableFolder
#                      policy of HKLM for QUELMIRA_STANDIN_PROGRAM (a file
#                      name) or for "*" when that is unset
set -euo pipefail

variant=${QUELMIRA_STANDIN_VARIANT:-stable}
dll=${QUELMIRA_STANDIN_DLL:?QUELMIRA_STANDIN_DLL names the stand-in library}
: "${WINEPREFIX:?WINEPREFIX names the prefix}"

version=143.0.3650.58
stable='{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
beta='{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}'
canary='{65C35B14-6C1D-4122-AC46-7148CC9D6497}'
drive_c=$WINEPREFIX/drive_c
machine_root='C:\Program Files (x86)\Microsoft'
fixed='C:\quelmira-fixed'

# Copies the library into <Windows folder>\EBWebView\x64.
install_runtime() {
    local folder=$1
    local unix=$drive_c/${folder#C:\\}
    unix=${unix//\\//}
    mkdir -p "$unix/EBWebView/x64"
    cp "$dll" "$unix/EBWebView/x64/EmbeddedBrowserWebView.dll"
}

make_folder() {
    local folder=$1
    local unix=$drive_c/${folder#C:\\}
    mkdir -p "${unix//\\//}"
}

reg_file=$(mktemp "${TMPDIR:-/tmp}/standin-reg.XXXXXX")
trap 'rm -f "$reg_file"' EXIT
printf 'Windows Registry Editor Version 5.00\r\n\r\n' >"$reg_file"

# Registry values; Windows paths get their backslashes doubled for .reg.
add_value() {
    local key=$1 name=$2 value=$3
    printf '[%s]\r\n"%s"="%s"\r\n\r\n' "$key" "$name" "${value//\\/\\\\}" >>"$reg_file"
}

# EdgeUpdate writes through the 32-bit view: HKLM\Software\Wow6432Node in a
# 64-bit prefix. HKCU\Software is one view for both.
register_client_state() {
    local hive=$1 guid=$2 folder=$3
    if [[ $hive == machine ]]; then
        add_value "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\EdgeUpdate\\ClientState\\$guid" EBWebView "$folder"
    else
        add_value "HKEY_CURRENT_USER\\Software\\Microsoft\\EdgeUpdate\\ClientState\\$guid" EBWebView "$folder"
    fi
}

case $variant in
    none) ;;
    stable)
        install_runtime "$machine_root\\EdgeWebView\\Application\\$version"
        register_client_state machine "$stable" "$machine_root\\EdgeWebView\\Application\\$version"
        ;;
    user_stable)
        folder="C:\\users\\quelmira-user-runtime\\EdgeWebView\\Application\\$version"
        install_runtime "$folder"
        register_client_state user "$stable" "$folder"
        ;;
    pv_only)
        install_runtime "$machine_root\\EdgeWebView\\Application\\$version"
        add_value "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\EdgeUpdate\\Clients\\$stable" pv "$version"
        ;;
    too_old)
        install_runtime "$machine_root\\EdgeWebView\\Application\\85.0.0.0"
        register_client_state machine "$stable" "$machine_root\\EdgeWebView\\Application\\85.0.0.0"
        ;;
    library_missing)
        make_folder "$machine_root\\EdgeWebView\\Application\\$version"
        register_client_state machine "$stable" "$machine_root\\EdgeWebView\\Application\\$version"
        ;;
    beta_only)
        install_runtime "$machine_root\\Edge Beta\\Application\\$version"
        register_client_state machine "$beta" "$machine_root\\Edge Beta\\Application\\$version"
        ;;
    stable_and_canary)
        install_runtime "$machine_root\\EdgeWebView\\Application\\$version"
        register_client_state machine "$stable" "$machine_root\\EdgeWebView\\Application\\$version"
        install_runtime "$machine_root\\Edge SxS\\Application\\$version"
        register_client_state machine "$canary" "$machine_root\\Edge SxS\\Application\\$version"
        ;;
    old_stable_and_beta)
        install_runtime "$machine_root\\EdgeWebView\\Application\\85.0.0.0"
        register_client_state machine "$stable" "$machine_root\\EdgeWebView\\Application\\85.0.0.0"
        install_runtime "$machine_root\\Edge Beta\\Application\\$version"
        register_client_state machine "$beta" "$machine_root\\Edge Beta\\Application\\$version"
        ;;
    fixed_folder)
        install_runtime "$fixed"
        ;;
    policy_folder)
        install_runtime "$fixed"
        add_value "HKEY_LOCAL_MACHINE\\Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder" \
            "${QUELMIRA_STANDIN_PROGRAM:-*}" "$fixed"
        ;;
    *)
        echo "setup-prefix: unknown variant '$variant'" >&2
        exit 2
        ;;
esac

if [[ $(wc -l <"$reg_file") -gt 2 ]]; then
    wine reg import "$(winepath -w "$reg_file")" >/dev/null 2>&1
fi
