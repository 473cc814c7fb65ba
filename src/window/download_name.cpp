#include "window/download_name.h"

#include "support/format.h"
#include "support/utf8.h"

namespace quelmira::window {

namespace {

constexpr unsigned kMaxNumberedNames = 10000;

// Where the extension starts ("report.pdf" -> 6, "data.tar.gz" -> 4), or
// the name's length when it has none. A leading dot is no extension.
std::size_t extension_start(std::string_view name) {
    const std::size_t last = name.rfind('.');
    if (last == std::string_view::npos || last == 0) return name.size();
    const std::size_t before = name.rfind('.', last - 1);
    if (before != std::string_view::npos && before > 0 && name.substr(before, last - before) == ".tar") return before;
    return last;
}

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Cuts the stem so that stem + suffix + extension fits, keeping the extension
// when it is reasonably short.
std::string fit(std::string_view stem, std::string_view suffix, std::string_view extension) {
    if (extension.size() > 32) {
        stem = std::string_view(stem.data(), stem.size() + extension.size());
        extension = {};
    }
    const std::size_t room = kMaxFileNameBytes - std::min(kMaxFileNameBytes, suffix.size() + extension.size());
    std::string out(cut_utf8(stem, room));
    out += suffix;
    out += extension;
    return out;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    // Only the last component of anything that looks like a path.
    const std::size_t slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);

    std::string name;
    for (char32_t c : support::utf8_to_code_points(suggested)) {
        // Control characters, and the characters Windows file systems refuse
        // (the file may be copied to a shared drive), become "_".
        const bool refused = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == '<' || c == '>' || c == ':' ||
                             c == '"' || c == '|' || c == '?' || c == '*';
        support::append_utf8(name, refused ? U'_' : c);
    }
    const std::size_t first = name.find_first_not_of(". ");
    name.erase(0, first == std::string::npos ? name.size() : first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    if (name.empty()) return "download";
    const std::size_t ext = extension_start(name);
    return fit(std::string_view(name).substr(0, ext), "", std::string_view(name).substr(ext));
}

std::string numbered_file_name(std::string_view name, unsigned n) {
    const std::size_t ext = extension_start(name);
    return fit(name.substr(0, ext), fmt::format(" ({})", n), name.substr(ext));
}

support::Result<std::string> unique_download_name(std::string_view suggested,
                                                  const std::function<bool(const std::string&)>& taken) {
    const std::string base = safe_download_name(suggested);
    if (!taken(base)) return base;
    for (unsigned n = 1; n < kMaxNumberedNames; ++n) {
        std::string candidate = numbered_file_name(base, n);
        if (!taken(candidate)) return candidate;
    }
    return support::fail(fmt::format("no free file name for \"{}\" in the download folder", base));
}

}  // namespace quelmira::window
