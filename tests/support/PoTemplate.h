#pragma once
// The entries of the messages' template, po/bottleline.pot, as the catalogue tests read it: each entry's
// context ("" for none) and msgid, with the PO file's quoting undone. The header entry (an empty msgid)
// is left out.

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bl::test {

inline std::vector<std::pair<std::string, std::string>> PoTemplateEntries() {
    std::vector<std::pair<std::string, std::string>> entries;
    std::ifstream in(std::string(BL_SOURCE_DIR) + "/po/bottleline.pot");
    std::string line, context, id, *into = nullptr;
    const auto unquote = [](const std::string& quoted) {
        std::string out;
        for (size_t i = 1; i + 1 < quoted.size(); ++i) {
            if (quoted[i] == '\\' && i + 2 < quoted.size()) {
                const char c = quoted[++i];
                out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
            } else {
                out.push_back(quoted[i]);
            }
        }
        return out;
    };
    const auto flush = [&] {
        if (!id.empty()) {
            entries.emplace_back(context, id);
        }
        context.clear();
        id.clear();
    };
    while (std::getline(in, line)) {
        if (line.starts_with("msgctxt ")) {
            flush();
            context = unquote(line.substr(8));
            into = &context;
        } else if (line.starts_with("msgid ")) {
            if (context.empty() || !id.empty()) {
                flush();
            }
            id = unquote(line.substr(6));
            into = &id;
        } else if (line.starts_with("\"") && into != nullptr) {
            *into += unquote(line);
        } else {
            into = nullptr;
        }
    }
    flush();
    return entries;
}

} // namespace bl::test
