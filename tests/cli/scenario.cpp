/*
 * Turns the text of one scenario into a Scenario. ParseScenario first puts the key hex in place of
 * the tokens, then walks the lines once: those before the first section go to ReadHeader, later
 * ones collect into a body. Store files a body under its header when the next section line or the
 * end of the text arrives. Malformed headers and sections end in an exception that names the
 * scenario.
 */
#include "scenario.h"

#include <sstream>
#include <stdexcept>

#include "process.h"

namespace {

// Words split at spaces; single quotes keep spaces or make an empty word.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word: '' sets it and yields an empty word, while a run of
    // spaces yields none.
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '\'') {
            // Quotes may open inside a word, so a'b c'd gives "ab cd". One left open keeps the
            // rest of the line in the same word.
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string Substitute(std::string text, const std::string& keysDir) {
    for (const char* bits : {"456", "457", "1024", "2048"}) {
        const std::string token = std::string("$KEY") + bits;
        // Searches from the start after each replacement, which ends because hex digits cannot
        // form a new token.
        for (size_t at; (at = text.find(token)) != std::string::npos;) {
            text.replace(at, token.size(), ReadFile(keysDir + "/rsa" + bits + ".hex"));
        }
    }
    return text;
}

bool IsSectionLine(const std::string& line) {
    // The two marks take six characters, so seven is the least that leaves a name between them:
    // "-- x --" gives "x".
    return line.size() > 6 && line.rfind("-- ", 0) == 0 && line.compare(line.size() - 3, 3, " --") == 0;
}

void Store(Scenario& scenario, const std::string& header, const std::string& body) {
    const std::vector<std::string> words = SplitWords(header);
    // Tested before the one-word case below, which would otherwise turn the streams into files.
    if (words.size() == 1 && (words[0] == "stdin" || words[0] == "stdout" || words[0] == "stderr")) {
        scenario.streams[words[0]] = body;
    } else if (words.size() == 2 && words[0] == "after") {
        scenario.after[words[1]] = body;
    } else if (words.size() == 2 && words[0] == "absent") {
        scenario.absent.push_back(words[1]);
    } else if (words.size() == 1) {
        scenario.files[words[0]] = body;
    } else {
        throw std::runtime_error(scenario.name + ": bad section '" + header + "'");
    }
}

void ReadHeader(Scenario& scenario, const std::string& line) {
    const size_t colon = line.find(':');
    const std::string key = line.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    // Removes a single space, so further leading spaces stay part of argv0 and env values.
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    // A second args line replaces the first, while env lines add up.
    if (key == "args")
        scenario.args = SplitWords(value);
    else if (key == "argv0")
        scenario.argv0 = value;
    else if (key == "env")
        scenario.env.push_back(value);
    else if (key == "status")
        scenario.status = std::stoi(value);
    else if (key == "message")
        scenario.message = SplitWords(value);
    else if (!line.empty())
        throw std::runtime_error(scenario.name + ": bad header '" + line + "'");
}

}  // namespace

Scenario ParseScenario(const std::string& name, const std::string& text, const std::string& keysDir) {
    Scenario scenario;
    scenario.name = name;
    std::istringstream in(Substitute(text, keysDir));
    std::string line;
    std::string header;
    std::string body;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (IsSectionLine(line)) {
            if (inSection) Store(scenario, header, body);
            header = line.substr(3, line.size() - 6);
            body.clear();
            inSection = true;
        } else if (inSection) {
            // getline drops the line feed, so it is put back; a last line without one gains it.
            body += line + "\n";
        } else if (line.empty() || line[0] != '#') {
            // Reached only before the first section, so a "#" line inside a section is kept as
            // content.
            ReadHeader(scenario, line);
        }
    }
    if (inSection) Store(scenario, header, body);
    // The status starts at -1, so a negative value means that no status line set it.
    if (scenario.status < 0) throw std::runtime_error(name + ": no status line");
    return scenario;
}
