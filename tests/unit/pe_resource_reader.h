#pragma once

// A small reader for the resources of a Windows PE executable, so that the
// Linux tests can check what the resource compiler and linker put into
// quelmira.exe without running Windows code. It reads the resource directory
// of the image (data directory 2), walks its three levels (type, name,
// language) and returns every leaf with its bytes; it also splits a version
// resource into its tree of nodes. Every offset is checked against the file,
// so a damaged image gives an error text, never an out-of-bounds read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/error.h"

namespace quelmira::resources::test_support {

// A resource type or name: a number, or a UTF-16 text (kept as UTF-16 code
// units; the tests only compare them).
struct PeResourceName {
    std::optional<std::uint16_t> id;
    std::u16string text;

    bool operator==(const PeResourceName&) const = default;
};

struct PeResource {
    PeResourceName type;
    PeResourceName name;
    std::uint16_t language = 0;
    std::uint32_t code_page = 0;
    std::vector<std::uint8_t> data;
};

namespace pe_detail {

struct Section {
    std::uint32_t virtual_address = 0;
    std::uint32_t virtual_size = 0;
    std::uint32_t raw_offset = 0;
    std::uint32_t raw_size = 0;
};

class Image {
public:
    explicit Image(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool has(std::size_t at, std::size_t count) const {
        return at <= m_bytes.size() && count <= m_bytes.size() - at;
    }
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>(m_bytes[at] | (m_bytes[at + 1] << 8));
    }
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
    }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }

private:
    std::span<const std::uint8_t> m_bytes;
};

// The file offset of `count` bytes at relative virtual address `rva`, if a
// section holds all of them in the file.
inline std::optional<std::size_t> file_offset(const std::vector<Section>& sections,
                                              std::uint32_t rva, std::uint32_t count) {
    for (const auto& s : sections) {
        const std::uint64_t start = s.virtual_address;
        // Bytes past the raw data are not in the file; past the virtual size
        // they are not mapped.
        const std::uint64_t in_file =
            s.virtual_size == 0 ? s.raw_size : std::min(s.virtual_size, s.raw_size);
        if (rva >= start && std::uint64_t{rva} + count <= start + in_file) {
            return s.raw_offset + (rva - s.virtual_address);
        }
    }
    return std::nullopt;
}

}  // namespace pe_detail

inline support::Result<std::vector<PeResource>> read_pe_resources(std::span<const std::uint8_t> file) {
    using pe_detail::Image;
    using pe_detail::Section;
    const Image image(file);

    if (!image.has(0, 64) || file[0] != 'M' || file[1] != 'Z') {
        return support::fail("no MZ header");
    }
    const std::size_t pe = image.u32(0x3C);
    if (!image.has(pe, 24) || image.u32(pe) != 0x00004550) {
        return support::fail("no PE signature");
    }
    const std::size_t section_count = image.u16(pe + 6);
    const std::size_t optional_size = image.u16(pe + 20);
    const std::size_t optional = pe + 24;
    if (!image.has(optional, optional_size) || optional_size < 2) {
        return support::fail("optional header truncated");
    }
    const std::uint16_t magic = image.u16(optional);
    std::size_t directories = 0;
    std::size_t directory_count_at = 0;
    if (magic == 0x20B) {  // PE32+
        directory_count_at = optional + 108;
        directories = optional + 112;
    } else if (magic == 0x10B) {  // PE32
        directory_count_at = optional + 92;
        directories = optional + 96;
    } else {
        return support::fail("unknown optional header magic");
    }
    if (directories + 3 * 8 > optional + optional_size || image.u32(directory_count_at) < 3) {
        return support::fail("the image has no resource directory entry");
    }
    const std::uint32_t resource_rva = image.u32(directories + 2 * 8);
    const std::uint32_t resource_size = image.u32(directories + 2 * 8 + 4);
    if (resource_rva == 0 || resource_size == 0) {
        return std::vector<PeResource>{};
    }

    std::vector<Section> sections;
    const std::size_t table = optional + optional_size;
    if (!image.has(table, section_count * 40)) {
        return support::fail("section table truncated");
    }
    for (std::size_t i = 0; i < section_count; ++i) {
        const std::size_t at = table + i * 40;
        Section s{image.u32(at + 12), image.u32(at + 8), image.u32(at + 20), image.u32(at + 16)};
        if (!image.has(s.raw_offset, s.raw_size)) {
            return support::fail("section data outside the file");
        }
        sections.push_back(s);
    }
    const auto root = pe_detail::file_offset(sections, resource_rva, resource_size);
    if (!root) {
        return support::fail("resource directory outside every section");
    }
    const std::span<const std::uint8_t> rsrc = file.subspan(*root, resource_size);
    const Image dir(rsrc);

    // One directory table: its entries as (name, offset, is subdirectory).
    struct Entry {
        PeResourceName name;
        std::uint32_t offset;
        bool subdirectory;
    };
    const auto read_table = [&](std::uint32_t at) -> support::Result<std::vector<Entry>> {
        if (!dir.has(at, 16)) {
            return support::fail("resource directory table truncated");
        }
        const std::size_t count = std::size_t{dir.u16(at + 12)} + dir.u16(at + 14);
        if (!dir.has(at + 16, count * 8)) {
            return support::fail("resource directory entries truncated");
        }
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t e = at + 16 + i * 8;
            const std::uint32_t name = dir.u32(e);
            const std::uint32_t target = dir.u32(e + 4);
            Entry entry{{}, target & 0x7FFFFFFFu, (target & 0x80000000u) != 0};
            if (name & 0x80000000u) {
                const std::uint32_t text_at = name & 0x7FFFFFFFu;
                if (!dir.has(text_at, 2) || !dir.has(text_at + 2, std::size_t{dir.u16(text_at)} * 2)) {
                    return support::fail("resource name outside the directory");
                }
                for (std::size_t c = 0; c < dir.u16(text_at); ++c) {
                    entry.name.text.push_back(static_cast<char16_t>(dir.u16(text_at + 2 + c * 2)));
                }
            } else {
                if (name > 0xFFFF) {
                    return support::fail("resource id out of range");
                }
                entry.name.id = static_cast<std::uint16_t>(name);
            }
            entries.push_back(std::move(entry));
        }
        return entries;
    };

    std::vector<PeResource> resources;
    auto types = read_table(0);
    if (!types) return std::unexpected(types.error());
    for (const auto& type : *types) {
        if (!type.subdirectory) return support::fail("resource type without a name level");
        auto names = read_table(type.offset);
        if (!names) return std::unexpected(names.error());
        for (const auto& name : *names) {
            if (!name.subdirectory) return support::fail("resource name without a language level");
            auto languages = read_table(name.offset);
            if (!languages) return std::unexpected(languages.error());
            for (const auto& language : *languages) {
                if (language.subdirectory || !language.name.id) {
                    return support::fail("resource language level is not a leaf");
                }
                if (!dir.has(language.offset, 16)) {
                    return support::fail("resource data entry truncated");
                }
                const std::uint32_t data_rva = dir.u32(language.offset);
                const std::uint32_t data_size = dir.u32(language.offset + 4);
                const auto data_at = pe_detail::file_offset(sections, data_rva, data_size);
                if (!data_at) {
                    return support::fail("resource data outside every section");
                }
                PeResource resource;
                resource.type = type.name;
                resource.name = name.name;
                resource.language = *language.name.id;
                resource.code_page = dir.u32(language.offset + 8);
                resource.data.assign(file.begin() + *data_at, file.begin() + *data_at + data_size);
                resources.push_back(std::move(resource));
            }
        }
    }
    return resources;
}

// --- version resources -------------------------------------------------------

// One node of a version resource: a key, a value (bytes as stored; for text
// values the UTF-16 code units without the terminating zero) and children.
struct VersionNode {
    std::u16string key;
    bool text = false;
    std::vector<std::uint8_t> value;
    std::u16string text_value;
    std::vector<VersionNode> children;
};

namespace pe_detail {

inline support::Result<VersionNode> parse_version_node(std::span<const std::uint8_t> data,
                                                       std::size_t at, std::size_t limit, int depth) {
    const Image image(data);
    if (depth > 8) return support::fail("version resource nested too deep");
    if (at + 6 > limit || !image.has(at, 6)) return support::fail("version node header truncated");
    const std::size_t length = image.u16(at);
    const std::size_t value_length = image.u16(at + 2);
    const std::uint16_t type = image.u16(at + 4);
    const std::size_t end = at + length;
    if (length < 6 || end > limit) return support::fail("version node length out of range");
    if (type > 1) return support::fail("version node of unknown type");

    VersionNode node;
    node.text = type == 1;
    std::size_t p = at + 6;
    for (;;) {
        if (p + 2 > end) return support::fail("version node key not terminated");
        const std::uint16_t c = image.u16(p);
        p += 2;
        if (c == 0) break;
        node.key.push_back(static_cast<char16_t>(c));
    }
    p = (p + 3) & ~std::size_t{3};  // relative to the resource start, which is 4-aligned
    // Text values count UTF-16 units, binary values count bytes.
    const std::size_t value_bytes = node.text ? value_length * 2 : value_length;
    if (value_bytes > 0) {
        if (p + value_bytes > end) return support::fail("version node value out of range");
        node.value.assign(data.begin() + p, data.begin() + p + value_bytes);
        if (node.text) {
            for (std::size_t i = 0; i < value_length; ++i) {
                node.text_value.push_back(static_cast<char16_t>(image.u16(p + i * 2)));
            }
            if (!node.text_value.empty() && node.text_value.back() == u'\0') {
                node.text_value.pop_back();
            }
        }
        p += value_bytes;
    }
    p = (p + 3) & ~std::size_t{3};
    while (p < end) {
        auto child = parse_version_node(data, p, end, depth + 1);
        if (!child) return std::unexpected(child.error());
        p += image.u16(p);
        p = (p + 3) & ~std::size_t{3};
        node.children.push_back(std::move(*child));
    }
    return node;
}

}  // namespace pe_detail

inline support::Result<VersionNode> parse_version_resource(std::span<const std::uint8_t> data) {
    return pe_detail::parse_version_node(data, 0, data.size(), 0);
}

}  // namespace quelmira::resources::test_support
