/*
 * Renders the outcome of a request to the drop as a complete CGI response, in JSON or as an HTML
 * page. Refusal, Sent and Challenge fill an Answer, and WriteAnswer turns it into headers and a
 * body: the Answer's flags select special kinds of body, and for a plain delivery the status
 * decides between success and refusal. Reasons, key IDs and page settings pass through
 * PrintableText and then the escaping of their format, while stored messages and wrapped keys go
 * through JsonBytes or Html alone.
 */
#include "drop/answers/answer.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "drop/answers/drop_texts.h"
#include "format/printable_text.h"

namespace {

// Where the form page's style is served (deploy/www under /scrivlet/).
const char kStyleSheet[] = "/scrivlet/scrivlet.css";

// A status without a case still goes out with its own number, but with the phrase of 500: 418
// would read "418 Internal Server Error".
const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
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
    // The cast keeps bytes above 0x7f from reaching std::tolower as negative values, for which it
    // is undefined.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips spaces and tabs at both ends. A text of nothing else returns early, so the search from
// the end cannot fail: for "\tab " it finds 2, the first is 1, and 2 characters remain.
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
    for (const char c : PrintableText(text)) {
        // The backslashes that PrintableText puts in are doubled here as well, so a parsed answer
        // shows its "\xHH" literally.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Stored messages and keys: printable ASCII and line feeds as the drop
// checked them, any other byte escaped all the same.
std::string JsonBytes(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte > 0x7e) {
            // Six characters and the closing NUL take 7 of the 8 bytes, as a byte's value never
            // needs more than the four digits.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Keeps the replies in the order of the Answer and writes an empty array when there are none. The
// time goes out as a bare number, which the HTML page spells out through StoredAt instead.
std::string ConversationJson(const Answer& answer) {
    std::string out = "{\"key\":" + JsonBytes(answer.wrappedKey) + ",\"replies\":[";
    for (size_t at = 0; at < answer.replies.size(); ++at) {
        if (at > 0) out += ',';
        out += "{\"stored\":" + std::to_string(answer.replies[at].stored) +
               ",\"message\":" + JsonBytes(answer.replies[at].message) +
               ",\"from\":" + (answer.replies[at].fromVisitor ? "\"visitor\"" : "\"recipient\"") + "}";
    }
    return out + "]}\n";
}

// Markup-escapes `text`.
std::string Html(const std::string& text) {
    // One pass over the input, so the entities written here are not escaped a second time.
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
    // PrintableText has to run first, on the raw bytes; after Html it would be judging markup
    // instead of the text.
    return Html(PrintableText(text));
}

// `heading` goes in twice and unescaped, so it must be fixed wording, whereas the page's title is
// escaped. The three escaped bytes are an en dash in UTF-8, the declared charset. The main element
// is left open for kPageEnd to close.
std::string PageHead(const std::string& heading, const AnswerPage& page) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           heading + " \xe2\x80\x93 " + HtmlPrintable(page.title) +
           "</title>\n<link rel=\"stylesheet\" href=\"" + kStyleSheet + "\">\n</head>\n<body>\n<main>\n<h1>" +
           heading + "</h1>\n";
}

// The contact line, with what it is for; nothing when the drop has none.
std::string ContactLine(const std::string& lead, const AnswerPage& page) {
    // Returning an empty string lets callers join the line in without a check of their own. `lead`
    // is inserted as markup; only the contact is escaped.
    if (page.contact.empty()) return "";
    return "<p class=\"if-not-sent\">" + lead + HtmlPrintable(page.contact) + "</p>\n";
}

std::string FormLink(const std::string& words, const AnswerPage& page) {
    // The address stands inside a quoted attribute, which works because Html also escapes double
    // quotes.
    return "<p class=\"back\"><a href=\"" + HtmlPrintable(page.form) + "\">" + words + "</a></p>\n";
}

// What only the curious need, folded away.
std::string Details(const std::string& text) {
    // `text` is taken as finished markup, so a caller must escape whatever it did not write
    // itself, as SentPage does with the key ID.
    return "<details class=\"details\">\n<summary>Details</summary>\n<p>" + text + "</p>\n</details>\n";
}

const char kPageEnd[] = "</main>\n</body>\n</html>\n";

std::string SentPage(const Answer& answer, const AnswerPage& page) {
    // The escaped bytes are curly quotation marks in UTF-8. An empty key ID gets wording of its
    // own instead of an empty pair of quotes.
    const std::string key = answer.keyId.empty()
                                ? "a key without a name"
                                : "the key \xe2\x80\x9c" + HtmlPrintable(answer.keyId) + "\xe2\x80\x9d";
    return PageHead("Your message was sent", page) + "<p class=\"sent\">Only the recipient can read it. " +
           (answer.encryptedHere
                ? "Your text was encrypted on this server as it arrived and was never stored."
                : "It arrived encrypted: this server never saw your text.") +
           "</p>\n<p class=\"next\">Nothing more to do. Close this window when you are done.</p>\n" +
           ContactLine("To reach the recipient another way: ", page) +
           FormLink("Write another message", page) + Details("It was encrypted for " + key + ".") + kPageEnd;
}

// Takes seconds since 1970 and shows them in UTC, so the server's time zone has no effect: 86400
// gives "Stored on 1970-01-02 at 00:00:00 UTC."
std::string StoredAt(int64_t stored) {
    const std::time_t seconds = static_cast<std::time_t>(stored);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "Stored on %Y-%m-%d at %H:%M:%S UTC.", &utc);
    return std::string(text, length);
}

// The messages and the key are printable ASCII in lines, as the drop
// checked them: they go into the page as they are, markup-escaped.
std::string ConversationPage(const Answer& answer, const AnswerPage& page) {
    std::string body = PageHead("Your conversation", page) +
                       "<p>Each message below is encrypted for the key your receipt unwraps.</p>\n";
    for (const StoredReply& reply : answer.replies) {
        // The std::string wrapper is needed because two plain literals cannot be joined with +,
        // and the conditional yields a pointer as well.
        body += std::string("<section class=\"reply\">\n<h2>") +
                (reply.fromVisitor ? "Your message" : "Message for you") + "</h2>\n<p>" +
                StoredAt(reply.stored) + "</p>\n<pre>" + Html(reply.message) + "</pre>\n</section>\n";
    }
    return body + "<h2>Your reply key, wrapped</h2>\n<pre>" + Html(answer.wrappedKey) + "</pre>\n" + kPageEnd;
}

// A reply's or a copy's answer, or a refused reading back: the text and the status.
std::string NoticePage(const Answer& answer, const AnswerPage& page) {
    // The order of the tests matters: readsBack wins whatever the status, then keepsCopy splits on
    // 200, and what remains is taken for a reply. An Answer with both flags set would therefore
    // read "No conversation found".
    const std::string heading = answer.readsBack                           ? "No conversation found"
                                : answer.keepsCopy && answer.status == 200 ? "Your copy was kept"
                                : answer.keepsCopy                         ? "Your copy was not kept"
                                : answer.status == 200                     ? "Your reply was stored"
                                                                           : "Your reply was not stored";
    return PageHead(heading, page) + "<p class=\"report\">" + HtmlPrintable(answer.text) + "</p>\n" +
           Details("The server answered with status " + std::to_string(answer.status) + ".") + kPageEnd;
}

std::string RefusalPage(const Answer& answer, const AnswerPage& page) {
    // MinutesToWait is called only for a positive wait, so the page cannot say "0 minutes".
    const std::string when = answer.retryAfter > 0 ? "Try again in " + MinutesToWait(answer.retryAfter) + "."
                                                   : "You can try again.";
    return PageHead("Your message was not sent", page) + "<div class=\"problem\">\n<p class=\"report\">" +
           HtmlPrintable(answer.text) + "</p>\n<p class=\"hint\">Nothing was delivered. " + when +
           " Your browser\xe2\x80\x99s Back button returns to the form with your text.</p>\n</div>\n" +
           ContactLine("If sending fails: ", page) + FormLink("Back to the form", page) +
           Details("The server answered with status " + std::to_string(answer.status) + ".") + kPageEnd;
}

}  // namespace

// Sets just the status and the text. A caller that wants a waiting time or another kind of page
// sets those members on the returned Answer.
Answer Refusal(int status, const std::string& text) {
    Answer answer;
    answer.status = status;
    answer.text = text;
    return answer;
}

// Does not touch the status, so success rests on a new Answer starting at 200.
Answer Sent(const std::string& keyId, bool encryptedHere) {
    Answer answer;
    answer.text = kSent;
    answer.keyId = keyId;
    answer.encryptedHere = encryptedHere;
    return answer;
}

// The flag makes WriteAnswer send the challenge and its work instead of a sent or refused result,
// so no text is set.
Answer Challenge(const std::string& challenge, uint64_t work) {
    Answer answer;
    answer.isChallenge = true;
    answer.challenge = challenge;
    answer.work = work;
    return answer;
}

// Rounds up, so that nobody is told to come back too early: 60 seconds give 119 / 60 = 1 minute,
// 61 give 120 / 60 = 2 minutes.
std::string MinutesToWait(long seconds) {
    const long minutes = (seconds + 59) / 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

bool WantsJson(const char* accept) {
    if (accept == nullptr) return false;
    std::istringstream types(accept);
    // Cuts off parameters before trimming, so "application/json ; q=0.9" still matches. Without a
    // semicolon find returns npos and substr keeps the whole entry.
    std::string type;
    while (std::getline(types, type, ',')) {
        if (Lowered(Trimmed(type.substr(0, type.find(';')))) == "application/json") return true;
    }
    return false;
}

void WriteAnswer(std::ostream& output, const Answer& answer, bool json, const AnswerPage& page) {
    // Covers each answer with status 200, so a stored reply also reports "sent":true in JSON.
    const bool sent = answer.status == 200;
    output << "Status: " << answer.status << ' ' << ReasonPhrase(answer.status) << "\r\n";
    output << "Cache-Control: no-store\r\n";
    if (answer.status == 405) output << "Allow: POST\r\n";
    // Lets scripts on pages of other origins read the answer.
    if (answer.anyOrigin) output << "Access-Control-Allow-Origin: *\r\n";
    if (answer.retryAfter > 0) output << "Retry-After: " << answer.retryAfter << "\r\n";
    // The flags are tested before `json`: a conversation has both forms, and a challenge below is
    // JSON whatever the caller asked for.
    if (answer.isConversation) {
        output << (json ? "Content-Type: application/json\r\n\r\n"
                        : "Content-Type: text/html; charset=utf-8\r\n\r\n");
        output << (json ? ConversationJson(answer) : ConversationPage(answer, page));
    } else if (answer.isChallenge) {
        output << "Content-Type: application/json\r\n\r\n";
        output << "{\"challenge\":" << JsonString(answer.challenge) << ",\"work\":" << answer.work << "}\n";
    } else if (json) {
        output << "Content-Type: application/json\r\n\r\n";
        output << "{\"sent\":" << (sent ? "true" : "false") << ",\"text\":" << JsonString(answer.text)
               << "}\n";
    } else {
        output << "Content-Type: text/html; charset=utf-8\r\n\r\n";
        // These three flags mark answers that are not about a delivery, so they get the notice
        // page for success and failure alike; SentPage and RefusalPage speak only of a message
        // sent to the recipient.
        if (answer.anyOrigin || answer.readsBack || answer.keepsCopy) {
            output << NoticePage(answer, page);
        } else {
            output << (sent ? SentPage(answer, page) : RefusalPage(answer, page));
        }
    }
    output.flush();
}
