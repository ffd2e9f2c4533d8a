/*
 * Turns the outcome of a delivery into a complete CGI response, as JSON or as an HTML page.
 * Refusal and Sent fill an Answer, WantsJson picks the form from the request's Accept header, and
 * WriteAnswer writes the headers and then the body. Status 200 alone marks success, both in the
 * JSON and in the choice of page. Reasons and key IDs are made printable before they are escaped
 * for their format.
 */
#include "drop/answer.h"

#include <cctype>
#include <sstream>

#include "drop/drop_texts.h"
#include "format/printable_text.h"

namespace {

// Where the form page's style is served (deploy/www under /scrivlet/).
const char kStyleSheet[] = "/scrivlet/scrivlet.css";

// A status without a case keeps its own number in the answer but gets the phrase of 500.
const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Content Too Large";
        case 429:
            return "Too Many Requests";
        case 503:
            return "Service Unavailable";
        case 507:
            return "Insufficient Storage";
        default:
            return "Internal Server Error";
    }
}

std::string Lowered(std::string text) {
    // std::tolower is undefined for negative values other than EOF, and a plain char above 0x7f
    // may be negative, hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Once a first character is found, the search from the end must succeed too: for " a b " they give
// 1 and 3, so 3 characters are kept.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A reason may quote any bytes of a request, and a key ID any bytes of the
// key file: both answers show them as the opener shows them (control
// characters and bytes that are no UTF-8 as "\xHH"), so each answer is valid
// UTF-8 and the two read alike.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Escaping comes after PrintableText, so the backslash of its "\xHH" is doubled: a control
    // byte 0x01 shows as \x01 once the JSON is parsed.
    for (const char c : PrintableText(text)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Markup-escapes `text` as it is: the encrypted copy keeps its line feeds.
std::string Html(const std::string& text) {
    // Works in a single pass over the input, so the ampersand of an entity just written is not
    // escaped again: "<&" becomes "&lt;&amp;".
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A reason or a key ID on the HTML page, shown as in the JSON answer.
std::string HtmlPrintable(const std::string& text) {
    return Html(PrintableText(text));
}

// `title` goes in unescaped and must be fixed wording. The main element stays open until kPageEnd
// closes it.
std::string PageHead(const std::string& title) {
    return std::string(
               "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, "
               "initial-scale=1\">\n<title>Scrivlet: ") +
           title + "</title>\n<link rel=\"stylesheet\" href=\"" + kStyleSheet +
           "\">\n</head>\n<body>\n<main>\n";
}

const char kPageEnd[] = "</main>\n</body>\n</html>\n";

std::string SentPage(const Answer& answer) {
    // Escaped here because `holder` is joined to the markup as it is; the fallback wording covers
    // a key without an ID.
    const std::string holder = answer.keyId.empty() ? "the recipient" : HtmlPrintable(answer.keyId);
    return PageHead("Sent") + "<h1>Sent.</h1>\n<p class=\"intro\">Only the holder of " + holder +
           "'s private key can read it. " +
           (answer.encryptedHere ? "Your text was encrypted on this server and never stored."
                                 : "It arrived encrypted: this server never saw your text.") +
           "</p>\n"
           "<section class=\"result\">\n<label for=\"message\">Your encrypted copy</label>\n"
           "<p class=\"help\" id=\"message-help\">You may keep this copy: it is exactly what was delivered, "
           "and only the recipient can open it.</p>\n"
           "<textarea id=\"message\" rows=\"12\" readonly spellcheck=\"false\" "
           "aria-describedby=\"message-help\">" +
           Html(answer.message) + "</textarea>\n</section>\n" + kPageEnd;
}

std::string RefusalPage(const Answer& answer) {
    return PageHead("Not sent") + "<h1>Not sent</h1>\n<div class=\"problem\">\n<p class=\"report\">" +
           HtmlPrintable(answer.text) +
           "</p>\n<p class=\"hint\">Nothing was delivered. Go back to the form to try again.</p>\n</div>\n"
           "<p><small>HTTP status " +
           std::to_string(answer.status) + "</small></p>\n" + kPageEnd;
}

}  // namespace

// The caller sets retryAfter afterwards where it applies; otherwise it stays 0 and no Retry-After
// header is written.
Answer Refusal(int status, const std::string& text) {
    Answer answer;
    answer.status = status;
    answer.text = text;
    return answer;
}

// Leaves the status at its default of 200, which is what makes WriteAnswer choose the sent page.
Answer Sent(const std::string& message, const std::string& keyId, bool encryptedHere) {
    Answer answer;
    answer.text = kSent;
    answer.message = message;
    answer.keyId = keyId;
    answer.encryptedHere = encryptedHere;
    return answer;
}

bool WantsJson(const char* accept) {
    if (accept == nullptr) return false;
    std::istringstream types(accept);
    std::string type;
    while (std::getline(types, type, ',')) {
        if (Lowered(Trimmed(type.substr(0, type.find(';')))) == "application/json") return true;
    }
    return false;
}

void WriteAnswer(std::ostream& output, const Answer& answer, bool json) {
    const bool sent = answer.status == 200;
    output << "Status: " << answer.status << ' ' << ReasonPhrase(answer.status) << "\r\n";
    output << "Cache-Control: no-store\r\n";
    // HTTP requires a 405 answer to list the methods that are allowed.
    if (answer.status == 405) output << "Allow: POST\r\n";
    if (answer.retryAfter > 0) output << "Retry-After: " << answer.retryAfter << "\r\n";
    if (json) {
        // The second line end makes the empty line that closes the CGI header, so no header may be
        // written after it.
        output << "Content-Type: application/json\r\n\r\n";
        output << "{\"sent\":" << (sent ? "true" : "false") << ",\"text\":" << JsonString(answer.text)
               << "}\n";
    } else {
        output << "Content-Type: text/html; charset=utf-8\r\n\r\n";
        output << (sent ? SentPage(answer) : RefusalPage(answer));
    }
    output.flush();
}
