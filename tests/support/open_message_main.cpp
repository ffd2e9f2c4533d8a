// open_message KEY.pem [--meta] < message
// Opens a message with a test-only private key. Prints the padded text, or
// with --meta the key ID line, the host line and the date stamp; exits 1
// with the reason when the message does not open.
#include <cstring>
#include <iostream>
#include <iterator>

#include "message_opener.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: open_message KEY.pem [--meta] < message" << std::endl;
        return 2;
    }
    const std::string message((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    OpenedMessage opened;
    const std::string error = OpenMessage(message, argv[1], opened);
    if (!error.empty()) {
        std::cerr << "open_message: " << error << std::endl;
        return 1;
    }
    if (argc > 2 && std::strcmp(argv[2], "--meta") == 0) {
        std::cout << "ID:" << opened.keyId << "\nAvailable from " << opened.host << "\n"
                  << opened.dateStamp << "\n";
    } else {
        std::cout << opened.text;
    }
    return 0;
}
