// What the page shares with the programs, written by tools/contract/print_contract
// from their headers: do not edit; scripts/update-contract writes it again.

// The key line (keyline/key_line.h) and the writer's first look at its hex.
export const KEY_LINE_PREFIX = "Key:";
export const SHORTEST_KEY_HEX = 10;
export const CHECKED_HEX_DIGITS = 5;
export const LONGEST_KEY_LINE = 2047;

// The RSA keys a message can be written for (crypt/key_limits.h), and the smallest key size
// held safe, below which scrivlet-keygen makes none (keygen/keygen_options.h).
export const SMALLEST_MODULUS_BITS = 457;
export const LARGEST_MODULUS_BITS = 16384;
export const LARGEST_FREE_EXPONENT_MODULUS_BITS = 3072;
export const LARGEST_EXPONENT_BITS = 64;
export const SAFE_MODULUS_BITS = 2048;

// The most work a protected private key may ask for before it is refused
// (keyfile/kdf_limits.h), and the longest passphrase (keyfile/passphrase.h).
export const MOST_PBKDF2_ITERATIONS = 10000000;
export const MOST_SCRYPT_MEMORY_BYTES = 268435456;
export const MOST_SCRYPT_WORK = 4194304;
export const LONGEST_SALT = 64;
export const LONGEST_PASSPHRASE = 1023;

// The message (format/message_format.h).
export const BANNER_LINE = "Scrivlet Encoder/Decoder Version: 1.6";
export const HOST_LINE_PREFIX = "Available from ";
export const KEY_ID_LINE_PREFIX = "ID:";
export const BLOCK_MARKER = "*";
export const HEADER_END_LINE = "**";
export const BASE64_LINE_LENGTH = 72;
export const MESSAGE_KEY_SIZE = 16;
export const IV_SIZE = 16;
export const MINIMUM_TEXT_SIZE = 17;
export const TEXT_PADDING = " ";
export const FINGERPRINT_DIGITS = 32;
export const LONGEST_DATE_CIPHER_SIZE = 32;
export const DATE_STAMP_PREFIX = "dt=";
export const DATE_STAMP_END = ",";

// The writer's answer lines in CGI mode (front/cgi_texts.h).
export const CGI_OK = "__OK__";
export const CGI_INVALID_KEY = "The public key appears to be in an invalid format.";
export const CGI_ENCRYPTION_FAILED = "Encryption process failed";
export const CGI_OUT_OF_MEMORY = "Not enough memory for this request";
export const CGI_NO_KEY_FIELD = "You must provide the public key in parameter 'key'";
export const CGI_NO_DATA_FIELD = "You must provide some data to encrypt in parameter 'data'";

// The drop's answer to a text with nothing in it, which the pages give before they encrypt one
// (drop/answers/drop_texts.h).
export const DROP_EMPTY_TEXT = "There is no text to send. Type your message, then send it.";

// The largest form body with a text, in bytes, as the drop and the web server take it
// (drop/message/submission.h).
export const LARGEST_TEXT_FORM = 1048576;

// Conversations: the reply block's lines at the end of a text (format/reply_block.h), and
// the reply key and wrapped key the drop takes (drop/boxes/box_fields.h).
export const REPLY_BOX_PREFIX = "Reply-Box: ";
export const REPLY_TOKEN_PREFIX = "Reply-Token: ";
export const REPLY_KEY_ID = "reply";
export const REPLY_DROP_PREFIX = "Reply-Drop: ";
export const BOX_ID_DIGITS = 32;
export const REPLY_TOKEN_DIGITS = 64;
export const SMALLEST_REPLY_MODULUS_BITS = 2048;
export const LARGEST_REPLY_MODULUS_BITS = 4096;
export const LARGEST_WRAPPED_KEY = 8192;

// A message with files: the bounds of the MIME document its text is, for its writers and
// readers alike (mime/mime_limits.h).
export const MIME_MOST_PARTS = 1000;
export const MIME_DEEPEST_NESTING = 8;
export const MIME_LONGEST_HEADER = 16384;
export const MIME_LARGEST_CONTAINER = 268435456;
export const MIME_LONGEST_BOUNDARY = 70;

// Proof of work: the most digits of a solution (work/work_challenge.h).
export const WORK_SOLUTION_DIGITS = 15;
