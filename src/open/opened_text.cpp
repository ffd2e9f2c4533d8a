/*
 * Splits an opened message into the text to show and the files it carries, and words the lines
 * that describe those files.
 */
#include "open/opened_text.h"

#include "format/printable_text.h"

OpenedText ReadOpenedText(const MessageContents& contents, bool whole) {
    OpenedText opened;
    // The whole text is the starting value, so the cases for no container and for a refused one
    // need not set it. It is a view: the bytes behind `contents` must outlive the result.
    opened.text = std::string_view(contents.text, contents.textSize);
    if (whole) return opened;
    ContainedText contained;
    std::string reason;
    switch (ReadMimeContainer(contents.text, contents.textSize, contained, reason)) {
        case ContainerRead::kNoContainer:
            break;
        case ContainerRead::kRead:
            opened.text = contained.text;
            opened.files = std::move(contained.files);
            opened.container = true;
            break;
        case ContainerRead::kRefused:
            opened.note = "the text begins as a MIME document, but " + reason +
                          ": it is shown whole, as it was sent, and no file is taken from it";
            break;
    }
    return opened;
}

// The name is not made printable here, as Report does that; FileDetails does it itself, because
// its lines go to the output.
std::string FileLine(size_t number, const ContainedFile& file) {
    return "file " + std::to_string(number) + ": '" + file.name + "', " + file.type + ", " +
           std::to_string(file.data.size()) + " bytes";
}

std::string FileDetails(const std::vector<ContainedFile>& files) {
    std::string details;
    for (const ContainedFile& file : files)
        details += "File: " + PrintableText(file.name) + " (" + PrintableText(file.type) + ", " +
                   std::to_string(file.data.size()) + " bytes)\n";
    return details;
}
