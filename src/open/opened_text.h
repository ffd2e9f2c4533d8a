// What the opener makes of an opened text: a message with files holds a
// MIME document (mime/mime_container.h), shown and saved as its text part,
// its files named beside it; any other text is the text. A text that begins
// as a MIME document but does not read as one is the text, whole, with a
// note that says why; so is every text with --eml.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mime/mime_container.h"
#include "open/message_reader.h"

struct OpenedText {
    std::string_view text;
    std::vector<ContainedFile> files;
    bool container = false;  // read as a MIME document
    std::string note;        // why a document is shown whole; empty otherwise
};

// Reads the text in `contents` in place. `whole`: never as a container.
OpenedText ReadOpenedText(const MessageContents& contents, bool whole);

// "file 2: 'report.pdf', application/pdf, 12345 bytes", the name as sent.
std::string FileLine(size_t number, const ContainedFile& file);

// What -i adds for the files, one line each:
// "File: report.pdf (application/pdf, 12345 bytes)\n".
std::string FileDetails(const std::vector<ContainedFile>& files);
