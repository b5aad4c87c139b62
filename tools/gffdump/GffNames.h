// Names of the field labels that the processors write (gffdump --names): one table for every
// file type, since no label means two things in the files the converter makes. Where a field
// holds an export attribute the name is the attribute's; otherwise it says what the field holds.
#pragma once

#include <cstdint>

// The name of a label, or nullptr for a label no processor writes.
const char* GffLabelName(uint32_t label);

// A vertex declaration element ("decl" in MESH files, "vtdl" in cloth mesh groups) in words:
// "POSITION FLOAT4", "TEXCOORD1 FLOAT16_2 (stream 1)", "end"; semantic, index, type and stream
// as stored.
const char* GffElementTypeName(uint32_t type);
const char* GffSemanticName(uint32_t semantic);
