// Writes the configuration templates of the gearbox catalogue from their
// text transcription (templates.txt), plus a .qrc that carries them under
// ":/gcu-config-protobuf/template-legacy/".
//
//   template-gen <templates.txt> <output folder> <qrc file name>
//
// Each template is a 4-byte little-endian length, the serialized ConfigData,
// and, where the transcription says "trailer", 4 further zero bytes.

#include "Config.pb.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One output file. The record lines that follow a template line fill its config until the next
// template line.
struct Template {
    std::string fileName;
    bool trailer = false;
    ConfigData config;
};

bool fail(const std::string &source, int line, const std::string &what)
{
    std::cerr << source << ":" << line << ": " << what << "\n";
    return false;
}

// "name" or a decimal number; the parse function maps enum names.
template <typename ParseFn>
bool parseType(const std::string &token, ParseFn parse, int *type)
{
    // A token of digits alone is taken as the number itself and is not checked against the enum,
    // so a type without a name can still be transcribed.
    if (!token.empty() && token.find_first_not_of("0123456789") == std::string::npos) {
        *type = std::stoi(token);
        return true;
    }
    return parse(token, type);
}

bool parseNumber(const std::string &token, long long *value)
{
    // Digits only: a sign, a blank or a missing token is refused before the conversion, which
    // would throw on an empty string.
    if (token.empty() || token.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::stoll(token);
    // 4294967295 is the largest value accepted, so the casts to uint32_t in readTranscription()
    // lose nothing.
    return *value <= 0xFFFFFFFFLL;
}

// Rest of the line after the numbers: empty, or one double-quoted alias.
bool parseAlias(std::istringstream &in, std::string *alias)
{
    // Takes what the >> extractions before it left, including the blank that separates the last
    // number from the alias. It must therefore be the last thing read from a line.
    std::string rest;
    std::getline(in, rest);
    const auto first = rest.find_first_not_of(' ');
    if (first == std::string::npos) {
        alias->clear();
        return true;
    }
    rest = rest.substr(first);
    // The size check keeps a single quote from counting as both the opening and the closing one. A
    // pair of quotes with nothing between them passes and gives an empty alias; text or blanks
    // after the closing quote are refused.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
        return false;
    *alias = rest.substr(1, rest.size() - 2);
    return alias->find('"') == std::string::npos;
}

// Reads line by line and stops at the first line it cannot take. On failure the list may hold
// templates that are only partly filled, so the caller must not use it.
bool readTranscription(const std::string &path, std::vector<Template> *templates)
{
    std::ifstream file(path);
    if (!file)
        return fail(path, 0, "cannot open");
    std::string text;
    int lineNo = 0;
    while (std::getline(file, text)) {
        ++lineNo;
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream in(text);
        std::string kind;
        in >> kind;
        if (kind == "template") {
            Template t;
            std::string flag;
            in >> t.fileName >> flag;
            // Plain names only: they become paths in the output folder and
            // entries of the .qrc XML.
            const bool plainName = !t.fileName.empty() && t.fileName[0] != '.'
                && t.fileName.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-")
                    == std::string::npos;
            if (!plainName || (flag != "trailer" && flag != "no-trailer"))
                return fail(path, lineNo, "expected: template <file name> trailer|no-trailer");
            t.trailer = flag == "trailer";
            // Two templates of one name would write the same file, the second over the first, and
            // be listed twice in the .qrc.
            for (const Template &other : *templates)
                if (other.fileName == t.fileName)
                    return fail(path, lineNo, "template listed twice: " + t.fileName);
            templates->push_back(std::move(t));
            continue;
        }
        if (templates->empty())
            return fail(path, lineNo, "record before the first template line");
        // Valid for this line only: a later push_back may move the templates in memory, so the
        // reference is taken anew for each record.
        ConfigData &config = templates->back().config;
        if (kind == "input" || kind == "output") {
            std::string typeToken, idToken, pinToken, alias;
            in >> typeToken >> idToken >> pinToken;
            int type = 0;
            long long id = 0, pin = 0;
            const bool typeOk = kind == "input"
                ? parseType(typeToken, [](const std::string &s, int *v) {
                      // The generated parser wants a pointer to its own enum type, while the
                      // record is filled from an int, hence the local variable and the copy.
                      Input_Type t;
                      if (!Input_Type_Parse(s, &t))
                          return false;
                      *v = t;
                      return true;
                  }, &type)
                : parseType(typeToken, [](const std::string &s, int *v) {
                      Output_Type t;
                      if (!Output_Type_Parse(s, &t))
                          return false;
                      *v = t;
                      return true;
                  }, &type);
            // Evaluated from left to right, with the alias last as it consumes the rest of the
            // line. A line that ends early leaves the later tokens empty, and parseNumber() then
            // refuses them.
            if (!typeOk || !parseNumber(idToken, &id) || !parseNumber(pinToken, &pin) || !parseAlias(in, &alias))
                return fail(path, lineNo, "expected: " + kind + " <type> <id> <pin> [\"alias\"]");
            if (kind == "input") {
                Input *record = config.add_inputs();
                record->set_id(static_cast<int32_t>(id));
                record->set_type(type);
                record->set_pin(static_cast<uint32_t>(pin));
                record->set_alias(alias);
            } else {
                Output *record = config.add_outputs();
                record->set_id(static_cast<uint32_t>(id));
                record->set_type(type);
                record->set_pin(static_cast<uint32_t>(pin));
                record->set_alias(alias);
            }
        } else if (kind == "map") {
            std::string idToken, alias;
            in >> idToken;
            long long id = 0;
            if (!parseNumber(idToken, &id) || !parseAlias(in, &alias))
                return fail(path, lineNo, "expected: map <id> [\"alias\"]");
            Map *map = config.add_maps();
            map->set_id(static_cast<uint32_t>(id));
            map->set_alias(alias);
            // The GCU reads -1 as "no tuner": a template's maps are never tuned live.
            map->set_maptunerid(-1);
        } else if (kind == "driver") {
            std::string typeToken, rest;
            in >> typeToken;
            long long type = 0;
            // If another word can still be read after the type, the line has too much on it and is
            // refused.
            if (!parseNumber(typeToken, &type) || (in >> rest))
                return fail(path, lineNo, "expected: driver <type>");
            config.add_drivers()->set_type(static_cast<uint32_t>(type));
        } else {
            // An error instead of a skipped line, so a misspelt kind cannot silently drop a record
            // from a template.
            return fail(path, lineNo, "unknown record kind: " + kind);
        }
    }
    return true;
}

// A file that already holds these bytes is not opened for writing and keeps its modification time,
// so a build that goes by file times does not redo the steps that depend on it.
bool writeIfChanged(const std::string &path, const std::string &bytes)
{
    {
        // The inner block closes this stream before the same path is opened for writing. A file
        // that does not exist yet simply fails to open and is written below.
        std::ifstream old(path, std::ios::binary);
        if (old) {
            std::ostringstream current;
            current << old.rdbuf();
            if (current.str() == bytes)
                return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, because buffered bytes may reach the disk only now and a failure
    // then shows in the stream's state.
    out.close();
    if (!out) {
        std::cerr << path << ": cannot write\n";
        return false;
    }
    return true;
}

// A message of 300 bytes (0x12C) gets the length bytes 2C 01 00 00, which makes 304 bytes in all,
// or 308 with the trailer. The length counts the message alone, neither itself nor the trailer.
std::string frame(const Template &t)
{
    std::string message;
    t.config.SerializeToString(&message);
    const uint32_t n = static_cast<uint32_t>(message.size());
    std::string bytes;
    // Shifting takes the lowest byte first whatever the byte order of the machine that runs the
    // generator.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    bytes += message;
    if (t.trailer)
        bytes.append(4, '\0');
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: template-gen <templates.txt> <output folder> <qrc file name>\n";
        return 2;
    }
    const std::string outDir = argv[2];
    std::vector<Template> templates;
    // The whole transcription is read before the first file is written, so a line that is refused
    // leaves the output folder as it was.
    if (!readTranscription(argv[1], &templates))
        return 1;

    std::string qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n"
                      "<qresource prefix=\"/gcu-config-protobuf/template-legacy\">\n";
    for (const Template &t : templates) {
        if (!writeIfChanged(outDir + "/" + t.fileName, frame(t)))
            return 1;
        // Bare names, which the resource compiler looks up relative to the .qrc; that is why the
        // .qrc goes into the same folder as the templates.
        qrc += "  <file>" + t.fileName + "</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    // Written last, when each file it lists is in place. Its entries follow the order of the
    // transcription, so the same input gives the same bytes and leaves the file untouched.
    if (!writeIfChanged(outDir + "/" + argv[3], qrc))
        return 1;
    google::protobuf::ShutdownProtobufLibrary();
    return 0;
}
