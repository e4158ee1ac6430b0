// Header blocks and cookie lists, the HTTP side of the web request. Texts are GBK.
#pragma once

#include "support/text.h"

Text HeaderValue(const Text& headerBlock, const Text& name);
Text NormaliseHeaderNames(const Text& headerBlock);
Text CapitaliseFirst(const Text& text);
// Merges the cookies a server returned into those submitted; returned items win.
// The result is also stored into `submitted`.
Text MergeCookies(Text& submitted, const Text& returned);
Text CookieName(const Text& item);
Text RemoveDuplicateItems(const Text& text, const Text& separator);
