// Converting a model hierarchy through the built binary and reading both outputs back with
// the built gffdump.
#pragma once

#include "GffDumpJson.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MmhTest {

struct Conversion {
    TestSupport::ProcessResult run; // run.err holds the log (ASSETPROC_LOG=stderr)
    std::string mmh, phy;           // the files' bytes, "<missing>" when not written
    std::string mmhJson, phyJson;   // gffdump of each, empty when not written
};

inline std::string Dump(const std::string& path)
{
#ifdef GFFDUMP_BINARY
    return TestSupport::DumpFile(path);
#else
    (void)path;
    return std::string();
#endif
}

// Converts `xml` saved as `inputName`; the outputs are looked for under `mmhName` and `phyName`.
inline Conversion Convert(const std::string& xml, const std::string& platform = "pc",
                          const std::string& inputName = "t.mmh.xml", const std::string& mmhName = "t.mmh",
                          const std::string& phyName = "t.phy")
{
    TestSupport::TempDir dir;
    EXPECT_TRUE(TestSupport::WriteFile(dir / inputName, xml));
    Conversion c;
    c.run = TestSupport::RunAssetProc({"-outdir", dir / "out/", "-platform", platform, dir / inputName}, "",
                                      {"ASSETPROC_LOG=stderr"});
    c.mmh = TestSupport::ReadFileOr(dir / ("out/" + mmhName));
    c.phy = TestSupport::ReadFileOr(dir / ("out/" + phyName));
    if (TestSupport::FileExists(dir / ("out/" + mmhName))) c.mmhJson = Dump(dir / ("out/" + mmhName));
    if (TestSupport::FileExists(dir / ("out/" + phyName))) c.phyJson = Dump(dir / ("out/" + phyName));
    return c;
}

// A document element "ModelHierarchy" named m around `body`.
inline std::string Model(const std::string& body)
{
    return "<ModelHierarchy Name=\"m\">" + body + "</ModelHierarchy>";
}

inline std::string Sample(const std::string& name)
{
    std::string xml;
    EXPECT_TRUE(TestSupport::ReadFile(TestSupport::SourcePath("examples/" + name), xml));
    return xml;
}

// The struct codes of a dump's data in the order of their data-block offsets.
std::vector<std::string> CodesByOffset(const std::string& json);
// The struct type codes of a dump's struct table, in index order.
std::vector<std::string> TypeCodes(const std::string& json);

} // namespace MmhTest
