// The physics manager's life cycle and reports, the cooking target set-up, the allocator's
// bookkeeping and the error sink's texts and codes.
#include "PhysicsTestSupport.h"

#include <thread>

using namespace Physics;
using namespace PhysicsTest;

// The shared manager is initialised, initialised again, shut down and initialised once more, with
// the global SDK creation counter telling whether each Init built a new SDK.
TEST(PhysicsManager, SecondInitCreatesNothingAndShutdownReleases)
{
    PhysicsManager& manager = PhysicsManager::GetInstance();
    EXPECT_EQ(&manager, &PhysicsManager::GetInstance());
    ASSERT_TRUE(manager.Init(false, false));
    // Read after the first Init, so the later checks compare against it instead of a fixed number
    // and hold whatever count earlier Inits left behind.
    const uint32_t created = PhysSdk::GetSdkCreationCount();
    PhysSdk::PhysicsSdk* sdk = manager.GetSdk();
    ASSERT_NE(sdk, nullptr);
    // Exact float equality: Init must leave these two parameters at exactly these values.
    EXPECT_EQ(sdk->GetParameter(1), 0.05f);
    EXPECT_EQ(sdk->GetParameter(39), 1.0f);
    EXPECT_NE(manager.GetFoundation(), nullptr);
    EXPECT_TRUE(PhysSdk::IsCookingInitialised());

    // A second Init on an initialised manager still reports success, yet the creation count and
    // the SDK pointer stay as they were.
    EXPECT_TRUE(manager.Init(false, false));
    EXPECT_EQ(PhysSdk::GetSdkCreationCount(), created);
    EXPECT_EQ(manager.GetSdk(), sdk);

    // Shutdown releases both the SDK and cooking, and marks the manager as shut down rather than
    // merely uninitialised.
    EXPECT_TRUE(manager.Shutdown());
    EXPECT_FALSE(manager.IsInitialised());
    EXPECT_TRUE(manager.WasShutDown());
    EXPECT_EQ(manager.GetSdk(), nullptr) << "nothing can reach the released SDK";
    EXPECT_FALSE(PhysSdk::IsCookingInitialised());

    // Each conversion gets its own SDK.
    ASSERT_TRUE(manager.Init(false, false));
    // A fresh Init after Shutdown must create exactly one new SDK, one more than the count read
    // earlier.
    EXPECT_EQ(PhysSdk::GetSdkCreationCount(), created + 1);
    manager.Shutdown();

    // The outputs start at 0 and 1 so the check proves GetMemoryFootprint writes both: other must
    // be overwritten with 0, and bytes must be the object's own size alone.
    uint32_t bytes = 0, other = 1;
    manager.GetMemoryFootprint(bytes, other);
    EXPECT_EQ(bytes, sizeof(PhysicsManager));
    EXPECT_EQ(other, 0u);
}

TEST(PhysicsManager, SdkCreationFailuresAreLoggedByCode)
{
    // Indexed by creation error code; a null entry (codes 0 and 7) means SdkCreationMessage must
    // return null for that code.
    const char* expected[] = {
        nullptr,
        "Unable to find the PhysX libraries. The PhysX drivers are not installed correctly.",
        "The application supplied a version number that does not match with the libraries.",
        "The supplied SDK descriptor is invalid.",
        "A PhysX card was found, but there are problems when communicating with the card.",
        "A PhysX card was found, but it did not reset (or initialize) properly.",
        "A PhysX card was found, but it is already in use by another application.",
        nullptr,
    };
    for (uint32_t code = 0; code < 8; ++code) {
        const char* message = PhysicsManager::SdkCreationMessage(code);
        if (expected[code]) EXPECT_STREQ(message, expected[code]);
        else EXPECT_EQ(message, nullptr) << code;
    }
    // A local manager, not the singleton, so the failed Init with a mismatched version leaves the
    // shared instance alone while LogLines captures the one ERROR line it writes.
    PhysicsManager own;
    LogLines log;
    EXPECT_FALSE(own.InitWithVersion(0x02060000u, false, false));
    EXPECT_FALSE(own.IsInitialised());
    EXPECT_EQ(log.All(), "PhysicsManager(95): ERROR: The application supplied a version number that does not match "
                         "with the libraries.\n");
    // Shutdown on the local manager keeps its destructor from logging the missing-shutdown error
    // the next test checks.
    own.Shutdown();
}

TEST(PhysicsManager, DestructorReportsAMissingShutdown)
{
    // A manager whose Shutdown was called logs nothing when destroyed; one that never called it
    // logs exactly one ERROR line.
    LogLines log;
    { PhysicsManager shutDown; shutDown.Shutdown(); }
    EXPECT_TRUE(log.lines.empty());
    { PhysicsManager forgotten; }
    EXPECT_EQ(log.All(), "PhysicsManager(60): ERROR: Physics manager was not shutdown in shutdown appropriately\n");
}

TEST(PhysicsManager, CookingTargetFollowsThePlatform)
{
    // The cases run in order and the target carries over: the unknown code after PS3 expects 2
    // only because PrepareCooking leaves the previous target in place, so reordering the cases
    // changes that expectation.
    const struct {
        uint32_t code;
        uint32_t target;
    } cases[] = {
        {kPlatformCodeX360, 1}, {kPlatformCodePS3, 2}, {kPlatformCodePC, 0},
        {kPlatformCodePS3, 2},  {0x12345678u, 2}, // an unknown code keeps the target
    };
    // Taken once before the loop, so targetPlatform is the only parameter any case may change.
    const PhysSdk::CookingParams before = PhysSdk::GetCookingParams();
    for (const auto& c : cases) {
        PrepareCooking(c.code);
        EXPECT_TRUE(PhysicsManager::GetInstance().IsInitialised());
        const PhysSdk::CookingParams params = PhysSdk::GetCookingParams();
        EXPECT_EQ(params.targetPlatform, c.target) << std::hex << c.code;
        EXPECT_EQ(params.shellThickness, before.shellThickness) << "the other words come back unchanged";
        EXPECT_EQ(params.reserved, before.reserved);
        PhysicsManager::GetInstance().Shutdown();
    }
    // Leaves the target at PC for the tests that follow, then shuts the manager down.
    PrepareCooking(kPlatformCodePC);
    PhysicsManager::GetInstance().Shutdown();
}

TEST(PhysicsManager, CookingWithoutInitFailsWithItsMessage)
{
    // Shutting down first makes sure cooking is not initialised, whatever state earlier tests
    // left; the failure then yields two lines, the manager's and the mesh processor's.
    PhysicsManager::GetInstance().Shutdown();
    const Mesh cube = UnitCube();
    LogLines log;
    EXPECT_EQ(CookCollisionMesh(cube.Vertices(), cube.Indices(), false, 0, 0.0f), nullptr);
    EXPECT_EQ(log.All(), "PhysicsManager(170): ERROR: Failed to cook the triangle mesh\n"
                         "ProcessorMmh(3166): ERROR: 0 mass triangle mesh.\n");
}

// Worked totals: 100 + 28 + 8 = 136 in three blocks; growing x to 1000 gives 1036; Realloc of null
// acts as a fresh 4-byte allocation, 1040; freeing y, z and fresh leaves 1000 in one block, and
// freeing null changes nothing.
TEST(PhysicsAllocator, KeepsEveryBlockWithItsSize)
{
    PhysicsAllocator a;
    void* x = a.Malloc(100);
    void* y = a.Malloc(28, 0);
    void* z = a.MallocDebug(8, "file.cpp", 3, "Class", 0);
    EXPECT_EQ(a.GetTotalBytes(), 136u);
    EXPECT_EQ(a.GetBlockCount(), 3u);
    EXPECT_EQ(a.GetLastFile(), u"") << "only the three-argument debug allocation records its file";
    x = a.Realloc(x, 1000);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(a.GetBlockSize(x), 1000u);
    EXPECT_EQ(a.GetTotalBytes(), 1036u);
    void* fresh = a.Realloc(nullptr, 4);
    EXPECT_EQ(a.GetTotalBytes(), 1040u);
    a.Free(y);
    a.Free(z);
    a.Free(fresh);
    a.Free(nullptr);
    EXPECT_EQ(a.GetTotalBytes(), 1000u);
    EXPECT_EQ(a.GetBlockCount(), 1u);
    a.Free(x);
    EXPECT_EQ(a.GetTotalBytes(), 0u);

    // A 600-character file name is kept as its first 511 characters, widened to char16_t.
    const std::string longName(600, 'f');
    void* w = a.MallocDebug(1, longName.c_str(), 1);
    EXPECT_EQ(a.GetLastFile(), std::u16string(511, u'f'));
    a.Free(w);
}

TEST(PhysicsAllocator, HoldsUpUnderThreads)
{
    PhysicsAllocator a;
    // Each thread makes 2000 allocate, resize and free rounds with sizes 16 to 79; the totals must
    // return to zero, so no bookkeeping update may be lost between the threads.
    auto work = [&a] {
        for (int i = 0; i < 2000; ++i) {
            void* p = a.Malloc(size_t(16 + i % 64));
            p = a.Realloc(p, 32);
            a.Free(p);
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(a.GetTotalBytes(), 0u);
    EXPECT_EQ(a.GetBlockCount(), 0u);
}

TEST(PhysicsAllocator, WriteStreamsTakeTheirBlocksFromTheFoundation)
{
    PrepareCooking(kPlatformCodePC);
    PhysicsAllocator& a = PhysicsManager::GetInstance().GetAllocator();
    const uint32_t before = a.GetTotalBytes();
    {
        MemoryStream s;
        s.StoreDword(1);
        // Storing a first 4-byte word already takes a 4096-byte block from the manager's
        // allocator, and the stream's destructor gives it back.
        EXPECT_EQ(a.GetBlockSize(s.GetData()), 4096u);
        EXPECT_EQ(a.GetTotalBytes(), before + 4096);
    }
    EXPECT_EQ(a.GetTotalBytes(), before);
    PhysicsManager::GetInstance().Shutdown();
}

TEST(ErrorStream, WarningsAndPrintsBecomeLogLines)
{
    ErrorStream e;
    LogLines log;
    // Codes 205, 206 and 208 name Info, Warning and Print, and any other non-serious code is named
    // Unknown Error; all are logged as warnings, while Print writes its text with no prefix.
    e.ReportError(206, "mesh: no vertices", "Cook.cpp", 12);
    e.ReportError(205, "info", "a.cpp", 1);
    e.ReportError(208, "print", "b.cpp", 2);
    e.ReportError(999, "odd", "c.cpp", 3);
    e.Print("plain text");
    EXPECT_EQ(log.All(), "ErrorStream(58): WARNING: Cook.cpp (12) :DB Warning: mesh: no vertices\n"
                         "ErrorStream(58): WARNING: a.cpp (1) :DB Info: info\n"
                         "ErrorStream(58): WARNING: b.cpp (2) :DB Print: print\n"
                         "ErrorStream(58): WARNING: c.cpp (3) :Unknown Error: odd\n"
                         "ErrorStream(90): plain text\n");
}

TEST(ErrorStreamDeathTest, SeriousCodesAreAssertions)
{
    // The threadsafe style runs each death statement in a newly started copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        int code;
        const char* name;
    } cases[] = {{1, "Invalid Parameter"}, {2, "Invalid Operation"}, {3, "Out of Memory"}, {4, "Internal Error"},
                 {107, "Assertion"}};
    for (const auto& c : cases) {
        // Each serious code must write its ERROR line to standard error and end the process with
        // exit code 1; the parentheses in the pattern are escaped because EXPECT_EXIT matches a
        // regular expression.
        EXPECT_EXIT(
            {
                LogToStandardError();
                ErrorStream().ReportError(c.code, "bad", "x.cpp", 7);
            },
            ::testing::ExitedWithCode(1), std::string("ErrorStream\\(58\\): ERROR: x.cpp \\(7\\) :") + c.name + ": bad");
    }
    // An assertion violation uses its own line format: the expression, then file and line in
    // parentheses.
    EXPECT_EXIT(
        {
            LogToStandardError();
            ErrorStream().ReportAssertViolation("p != 0", "y.cpp", 9);
        },
        ::testing::ExitedWithCode(1), "ErrorStream\\(77\\): ERROR: access violation : p != 0\\(y.cpp line 9\\)");
}
