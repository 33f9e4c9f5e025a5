// mxtext: makes the text table MURMURIX.DAT from its editable source and back.
//
//   mxtext compile SOURCE OUT.DAT      every entry checked; OUT.DAT written only when all are good
//   mxtext decompile IN.DAT [SOURCE]   the source form on standard output or into SOURCE
//
// The source holds one entry per line, "number text", the text in CP437 bytes with its colour
// codes as written; empty lines and lines starting with "#" are comments.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "files/text_source.h"
#include "files/text_table.h"
#include "ground/errors.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

void usage(std::ostream& out) {
    out << "usage: mxtext compile SOURCE OUT.DAT\n"
           "       mxtext decompile IN.DAT [SOURCE]\n"
           "\n"
           "SOURCE has one text per line: the text number, one space, the text (CP437 bytes,\n"
           "colour codes such as @0F@ as written, at most 128 bytes).  Empty lines and lines\n"
           "starting with # are comments.\n";
}

bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "mxtext: cannot open " << path << " for reading\n";
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        std::cerr << "mxtext: cannot read " << path << "\n";
        return false;
    }
    bytes = all.str();
    return true;
}

// Writes beside the target and renames, so a failed run never leaves a half-written table
// where the program or the build expects a whole one.
bool writeFile(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "mxtext: cannot create " << temp << "\n";
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "mxtext: cannot write " << temp << "\n";
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::cerr << "mxtext: cannot replace " << path << "\n";
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int compile(const std::string& sourcePath, const std::string& tablePath) {
    std::string source;
    if (!readFile(sourcePath, source)) return kExitError;
    std::map<int, std::string> texts;
    try {
        texts = mx::ParseTextSource(source, sourcePath);
    } catch (const mx::RunError& e) {
        std::cerr << e.what() << "; " << tablePath << " was not written\n";
        return kExitError;
    }
    if (texts.empty()) {
        std::cerr << sourcePath << ": no texts found; " << tablePath << " was not written\n";
        return kExitError;
    }
    if (!writeFile(tablePath, mx::CompileTextTable(texts))) return kExitError;
    return kExitOk;
}

// Says where a table does not hold what the program expects; the texts are still taken the
// way the program reads them.
void checkTable(const std::string& path, const std::string& table) {
    for (size_t at = 0, n = 1; at < table.size(); at += mx::kTextRecordSize, ++n) {
        const auto length = static_cast<unsigned char>(table[at]);
        if (length > mx::kTextMaxLength)
            std::cerr << "mxtext: warning: " << path << ": text " << n << " has the length "
                      << int(length) << "; all 128 bytes are taken\n";
    }
    if (table.size() % mx::kTextRecordSize != 0)
        std::cerr << "mxtext: warning: " << path << " is " << table.size()
                  << " bytes, not a whole number of 129-byte records; text "
                  << table.size() / mx::kTextRecordSize + 1 << " is cut short\n";
}

int decompile(const std::string& tablePath, const std::string& sourcePath) {
    std::string table;
    if (!readFile(tablePath, table)) return kExitError;
    checkTable(tablePath, table);
    std::string source;
    try {
        source = "# Texts of " + tablePath + ": one \"number text\" entry per line.\n" +
                 mx::FormatTextSource(mx::DecompileTextTable(table));
    } catch (const mx::RunError& e) {
        std::cerr << "mxtext: " << tablePath << ": " << e.what() << "; nothing was written\n";
        return kExitError;
    }
    if (sourcePath.empty()) {
        std::cout.write(source.data(), static_cast<std::streamsize>(source.size()));
        std::cout.flush();
        return std::cout ? kExitOk : kExitError;
    }
    return writeFile(sourcePath, source) ? kExitOk : kExitError;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "-h" || command == "--help" || command == "help") {
        usage(std::cout);
        return kExitOk;
    }
    if (command == "compile" && argc == 4) return compile(argv[2], argv[3]);
    if (command == "decompile" && (argc == 3 || argc == 4))
        return decompile(argv[2], argc == 4 ? argv[3] : "");
    usage(std::cerr);
    return kExitUsage;
}
