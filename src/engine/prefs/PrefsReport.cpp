/*
 * Prints what the preferences file and its backup were found to be, then the entries of the one
 * that counts. The first PrintPrefsReport checks the folder, reads the key and hands both to the
 * second, which takes the file system as a parameter. With a key, each file goes through
 * CheckPrefsFile and the result decides the exit status; without one, ReportWithoutKey can give
 * only sizes and read errors.
 */
#include "engine/prefs/PrefsReport.h"

#include "engine/core/Paths.h"
#include "engine/prefs/PosixPrefsFileSystem.h"
#include "engine/prefs/PrefsFile.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace bl {
namespace {

// Keys are bytes; anything unprintable is shown escaped so that one key stays one line.
std::string PrintableKey(std::string_view key) {
    std::string text = "\"";
    for (const char c : key) {
        // Where char is signed, a byte such as 0xc3 would be negative and print as \xffffffc3; the
        // unsigned value keeps the escape at two digits.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            // Room for the backslash, the x, two digits and the terminating zero.
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text + "\"";
}

std::string ValueText(const PrefsValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) {
        return *b ? "true" : "false";
    }
    return std::to_string(std::get<int32_t>(value));
}

void PrintEntries(const PrefsEntries& entries, std::ostream& out) {
    // The width is measured on the escaped text, since that is what gets printed.
    std::size_t width = 0;
    for (const auto& [key, value] : entries) {
        width = std::max(width, PrintableKey(key).size());
    }
    for (const auto& [key, value] : entries) {
        const std::string name = PrintableKey(key);
        // With a longest name of 8 characters, a name of 5 gets 8 - 5 + 2 = 5 spaces. The
        // subtraction cannot wrap, as `width` is the maximum over these same names. "int" is one
        // letter shorter than "bool" and gets one more space.
        out << "  " << name << std::string(width - name.size() + 2, ' ') << PrefsTypeName(value)
            << (std::holds_alternative<bool>(value) ? "  " : "   ") << ValueText(value) << '\n';
    }
}

// Without a key a file can only be said to be there.
int ReportWithoutKey(const std::filesystem::path& dir, std::string_view keyProblem, PrefsFileSystem& fs,
                     std::ostream& out) {
    out << "No MAC key (" << keyProblem << "): the files cannot be verified\n";
    for (const char* name : {kPrefsFileName, kPrefsBackupName}) {
        const PrefsReadResult read = fs.ReadFile(dir / name, kPrefsMaxFileBytes);
        out << name << ": ";
        switch (read.status) {
        case PrefsReadStatus::Read: out << read.bytes.size() << " bytes, not verified\n"; break;
        case PrefsReadStatus::Missing: out << "missing\n"; break;
        case PrefsReadStatus::NotRegular: out << "not a regular file\n"; break;
        case PrefsReadStatus::TooLarge: out << "larger than 64 KiB\n"; break;
        case PrefsReadStatus::Failed:
            out << "unreadable (" << std::generic_category().message(read.error) << ")\n";
            break;
        }
    }
    return 1;
}

} // namespace

int PrintPrefsReport(const std::filesystem::path& dir, std::ostream& out) {
    // The error_code overload keeps is_directory from throwing; a folder that cannot be queried is
    // reported like one that is absent.
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        out << "Preferences in " << dir.string() << ": no such folder\n";
        return 1;
    }
    std::string problem;
    const std::optional<PrefsKey> key = ReadPrefsKey(AssetDir(), problem);
    return PrintPrefsReport(dir, key, problem, PosixPrefsFileSystem::Shared(), out);
}

int PrintPrefsReport(const std::filesystem::path& dir, const std::optional<PrefsKey>& key,
                     std::string_view keyProblem, PrefsFileSystem& fs, std::ostream& out) {
    out << "Preferences in " << dir.string() << '\n';
    if (!key) {
        return ReportWithoutKey(dir, keyProblem, fs, out);
    }
    const PrefsFileCheck file = CheckPrefsFile(fs, dir / kPrefsFileName, *key);
    const PrefsFileCheck backup = CheckPrefsFile(fs, dir / kPrefsBackupName, *key);
    for (const auto* check : {&file, &backup}) {
        out << (check == &file ? kPrefsFileName : kPrefsBackupName) << ": " << check->Describe();
        if (check->status == PrefsFileStatus::Verified) {
            out << ", generation " << check->generation << ", " << check->entries.size() << " keys";
        }
        out << '\n';
    }

    // The main file wins whenever it verifies. Generations are printed but not compared, so a
    // verified file at generation 4 is used even beside a backup at generation 5.
    const PrefsFileCheck* used = file.status == PrefsFileStatus::Verified     ? &file
                                 : backup.status == PrefsFileStatus::Verified ? &backup
                                                                              : nullptr;
    if (used == nullptr) {
        // Both files missing is the normal state before a first save and counts as success. One
        // missing and the other refused falls through to the failure below.
        if (file.status == PrefsFileStatus::Missing && backup.status == PrefsFileStatus::Missing) {
            out << "Using neither: no preferences saved yet; every key is at its default\n";
            return 0;
        }
        out << "Using neither: no file verifies; the game starts from defaults and sets the files aside\n";
        return 1;
    }
    out << "Using " << (used == &file ? kPrefsFileName : kPrefsBackupName) << " (verified), "
        << used->entries.size() << " keys:\n";
    PrintEntries(used->entries, out);
    return 0;
}

} // namespace bl
