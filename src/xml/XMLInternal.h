// Shared by the two builder families: the tokenizer calls both make the same way.
#pragma once

#include "XMLParser.h"

#include <expat.h>

static_assert(sizeof(XML_Char) == sizeof(char16_t), "Expat must be built for UTF-16 (libexpatw, XML_UNICODE)");

namespace XMLInternal {

inline const char16_t* Wide(const XML_Char* text) { return reinterpret_cast<const char16_t*>(text); }
inline const char16_t** WideList(const XML_Char** list) { return reinterpret_cast<const char16_t**>(list); }

// Keeps the document self-contained: parameter entities and the external DTD subset are never
// read (Expat's default, stated here so that no later change loses it).
void HardenTokenizer(XML_Parser handle);

// Logs "Failed to parse XML file: <error>  Line Number: <line>" (type 0, source XMLParser).
void LogTokenizerError(XML_Parser handle);

// One XML_Parse call over the whole buffer, final flag set; logs the error on failure.
bool ParseWhole(XML_Parser handle, const void* buffer, uint32_t length);

} // namespace XMLInternal
