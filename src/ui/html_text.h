// html_text.h -- the text rules of the start and licence texts: telling HTML from plain text,
// turning plain text into simple HTML, and rendering HTML as plain text.
#pragma once

#include <cstddef>

// The size of a buffer that TextToHtml may fill from a text of length characters: every
// character can grow to six ("&nbsp;"), and the style element needs less than 256.
constexpr size_t HtmlWorkSize(size_t length) { return 6 * length + 256; }

// True when a "<" is directly followed by "/" and a ">" comes 2 to 19 characters after the
// "<": a text with a closing tag is HTML, one with opening tags only is plain text.
bool LooksLikeHtml(const char* text);
// Converts plain text into HTML in place; buffer holds HtmlWorkSize of the text's length.
// When no work buffer can be had the text stays as it is.
void TextToHtml(char* buffer);
// A new heap text (release with HeapRelease) of at most the input's length: tags removed,
// paragraph and line breaks kept, blanks collapsed. Null when no memory is left.
char* HtmlToPlainText(const char* text);
