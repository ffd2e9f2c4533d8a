#include "open/open_command.h"

#include <cryptopp/files.h>
#include <cryptopp/osrng.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>

#include "common/globals.h"
#include "crypt/text_reader.h"
#include "format/message_error.h"
#include "open/message_reader.h"
#include "open/private_key_file.h"
#include "open/written_date.h"
#include "output/message_output.h"
#include "output/opened_file.h"
#include "output/same_file.h"

namespace {

void Report(const std::string& line) {
    std::cerr << gProgramName << ": " << line << std::endl;
}

void ReportOpenFailure(const char* what, const STLString& name, const char* reason) {
    Report(std::string(what) + " '" + name + "': " + reason);
}

void ReportOpenFailure(const char* what, const STLString& name) {
    ReportOpenFailure(what, name, std::strerror(errno));
}

std::string Details(const MessageContents& contents) {
    const std::string keyId = contents.keyId.empty() ? "" : " " + contents.keyId;
    return "Key ID:" + keyId + "\nWritten: " + FormatUtc(contents.writtenAt) + "\n";
}

bool WriteAll(std::ostream& output, const char* data, size_t size) {
    errno = 0;
    output.write(data, static_cast<std::streamsize>(size));
    output.flush();
    if (output.good()) return true;
    Report(std::string("failed to write the text: ") + std::strerror(errno));
    return false;
}

bool OpenAndWrite(const CryptoPP::RSA::PrivateKey& key, bool showDetails, std::istream& input,
                  std::ostream& output) {
    try {
        errno = 0;
        STLString message = ReadWholeStream(input, 0);
        CryptoPP::AutoSeededRandomPool rng;
        const MessageContents contents = OpenMessageInPlace(&message[0], message.size(), key, rng);
        if (!showDetails) return WriteAll(output, contents.text, contents.textSize);
        const std::string details = Details(contents);
        return WriteAll(output, details.data(), details.size());
    } catch (const MessageError& e) {
        Report(e.what());
    } catch (const CryptoPP::FileStore::ReadErr&) {
        Report(std::string("failed to read the message: ") + std::strerror(errno));
    } catch (const CryptoPP::Exception& e) {
        Report(e.what());
    } catch (const std::bad_alloc&) {
        Report("not enough memory to hold the message");
    }
    return false;
}

// A failed write leaves no part of the text in a regular file.
int OpenTo(const CryptoPP::RSA::PrivateKey& key, bool showDetails, std::istream& input, int fd) {
    MessageOutput output(fd);
    if (OpenAndWrite(key, showDetails, input, output.Stream())) return 0;
    output.CutBack();
    return 1;
}

}  // namespace

int RunOpenCommand(const OpenCommandLine& line) {
    CryptoPP::RSA::PrivateKey key;
    if (!LoadPrivateKey(line.keyFile, line.passphraseFile, key)) return 1;
    if (line.positional.empty()) return OpenTo(key, line.showDetails, std::cin, STDOUT_FILENO);

    std::ifstream input(line.positional[0], std::ios::in | std::ios::binary);
    if (!input.is_open()) {
        ReportOpenFailure("Failed to open file", line.positional[0]);
        return 1;
    }
    if (line.positional.size() == 1) return OpenTo(key, line.showDetails, input, STDOUT_FILENO);

    const STLString& outputName = line.positional[1];
    if (NameSameRegularFile(line.positional[0], outputName)) {
        ReportOpenFailure("Failed to create file", outputName, "input file is output file");
        return 1;
    }
    const OpenedFile output(CreateOutputFile(outputName));
    if (output.fd() < 0) {
        ReportOpenFailure("Failed to create file", outputName);
        return 1;
    }
    return OpenTo(key, line.showDetails, input, output.fd());
}
