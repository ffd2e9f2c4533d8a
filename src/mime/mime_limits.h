// The bounds of a message's MIME container (mime/mime_container.h), the
// same for its writers and its readers, in the programs and in the pages:
// a container past any of them is neither written nor read as one.
#pragma once

#include <cstddef>

// Parts of every kind, the multiparts among them: a text and 999 files.
const long kMostMimeParts = 1000;
// Multiparts inside multiparts: the container's writers nest none, a mail
// program saving a message again a few.
const long kDeepestMimeNesting = 8;
// One header section, its lines and their line ends together: room for a
// file name of 1,000 characters, each spelt as three ("%E2").
const long kLongestMimeHeader = 16384;
// The whole container, text and files: above what a drop's largest message
// holds once its base64 is taken off.
const long kLargestMimeContainer = 256L << 20;
// RFC 2046's bound on a boundary.
const long kLongestMimeBoundary = 70;
