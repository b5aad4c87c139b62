// The error sink handed to the physics SDK and the cooking library: their reports become log
// lines, assertions (codes 1 to 4 and 107) or warnings (every other code).
#pragma once

#include "physics/sdk/PhysSdk.h"

#include <string>

namespace Physics {

class ErrorStream : public PhysSdk::OutputStream {
public:
    void ReportError(int code, const char* message, const char* file, int line) override;
    PhysSdk::AssertResponse ReportAssertViolation(const char* message, const char* file, int line) override;
    void Print(const char* message) override;

    // "file (line) :name: message", the text of ReportError.
    static std::u16string ErrorText(int code, const char* message, const char* file, int line);
    static const char16_t* CodeName(int code);
};

} // namespace Physics
