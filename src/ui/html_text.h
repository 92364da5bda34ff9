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
// Tags stay tags and entities stay entities; a "<" that opens no tag and an "&" that starts no
// entity are escaped. A single line break (CR LF or LF) is kept, so the browser flows the lines
// together; a run of N breaks becomes N - 1 "<br>". Repeated blanks are kept. When no work
// buffer can be had the text stays as it is.
void TextToHtml(char* buffer);
// The length of the basic entity at text (&lt; &gt; &amp; &quot; &nbsp;, in any case) and the
// character it stands for (a blank for &nbsp;); 0 when text holds none of them.
int BasicEntity(const char* text, char* character);
// A new heap text (release with HeapRelease) of at most the input's length: tags removed, and
// headings, paragraphs, list items, table rows and "<br>" ending a line (a heading and a
// paragraph with an empty line after it); blanks collapsed, and in HTML never at a line's start
// or end; the basic entities turned back into their characters and other entities dropped.
// Null when no memory is left.
char* HtmlToPlainText(const char* text);
