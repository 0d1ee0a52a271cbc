// The COM layer on its own: identifiers, BSTRs, the registry file, class creation failures and
// late binding through the type information.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "private_registry.h"

namespace {

using namespace com;

// Exercises the COM layer directly: text forms of identifiers, BSTR memory layout, the registry
// tree and its file, the error codes of failed class creation, and calls through ITypeInfo. Tests
// that edit the registry file first construct a PrivateRegistry, change the tree inside an
// EditClassesRoot callback, then compare what was saved. The late-binding tests describe IEcho in
// constant tables, whose slot numbers have to agree with its virtual method order, and invoke an
// Echo object through them. kSomeClass is the class id that the tests share.
constexpr CLSID kSomeClass = MakeGuid("{12345678-9ABC-DEF0-1122-334455667788}");

TEST(Guid, ParsesAndFormatsTheRegistryForm) {
  EXPECT_EQ(kSomeClass.Data1, 0x12345678u);
  EXPECT_EQ(kSomeClass.Data2, 0x9ABC);
  EXPECT_EQ(kSomeClass.Data3, 0xDEF0);
  // The last two groups fill Data4 byte by byte in text order, so 11 comes first and 88 last,
  // whatever the byte order of the machine.
  EXPECT_EQ(kSomeClass.Data4[0], 0x11);
  EXPECT_EQ(kSomeClass.Data4[7], 0x88);
  EXPECT_EQ(StringFromGuid(kSomeClass), "{12345678-9ABC-DEF0-1122-334455667788}");
  EXPECT_EQ(GuidFromString("{12345678-9abc-def0-1122-334455667788}"), kSomeClass);

  // Each string breaks one rule: empty, no braces, a digit short, a digit too many, a wrong
  // separator, a non-hex digit. The last has the right total length, but its final dash is one
  // place late.
  for (const char* bad :
       {"", "12345678-9ABC-DEF0-1122-334455667788", "{12345678-9ABC-DEF0-1122-33445566778}",
        "{12345678-9ABC-DEF0-1122-3344556677889}", "{12345678+9ABC-DEF0-1122-334455667788}",
        "{1234567G-9ABC-DEF0-1122-334455667788}", "{12345678-9ABC-DEF0-11223-34455667788}"}) {
    EXPECT_FALSE(GuidFromString(bad)) << bad;
  }
  CLSID parsed{};
  EXPECT_EQ(CLSIDFromString(u"{12345678-9ABC-DEF0-1122-334455667788}", &parsed), S_OK);
  EXPECT_EQ(parsed, kSomeClass);
  EXPECT_EQ(CLSIDFromString(u"KALDOVEN", &parsed), CO_E_CLASSSTRING);
}

TEST(Bstr, KeepsLengthPrefixEmbeddedNulAndTerminator) {
  // Five units are stored: a, NUL, b, the accented letter and the terminator. The length 4 is
  // passed explicitly because a scan for the first NUL would keep only the a.
  const char16_t text[] = u"a\0b\u00e1";
  BSTR s = SysAllocStringLen(text, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 4u);
  EXPECT_EQ(SysStringByteLen(s), 8u);
  std::uint32_t prefix = 0;
  // The prefix lies in the four bytes before the pointer and counts bytes without the terminator:
  // 4 units of 2 bytes give 8.
  std::memcpy(&prefix, reinterpret_cast<const char*>(s) - 4, 4);
  EXPECT_EQ(prefix, 8u);
  EXPECT_EQ(std::u16string(s, 4), std::u16string(text, 4));
  EXPECT_EQ(s[4], u'\0');
  SysFreeString(s);

  BSTR zeros = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeros, nullptr);
  // With no source text the string is zero-filled. Comparing four units covers the three requested
  // and the terminator.
  EXPECT_EQ(std::u16string(zeros, 4), std::u16string(4, u'\0'));
  SysFreeString(zeros);

  BSTR whole = SysAllocString(u"VERIFICA");
  EXPECT_EQ(SysStringLen(whole), 8u);
  SysFreeString(whole);
  // A null BSTR stands for an empty string, so length and free have to accept it.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);

  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // The variant owns the string from here on, so VariantClear frees it and no SysFreeString
  // follows.
  v.bstrVal = SysAllocString(u"x");
  EXPECT_EQ(VariantClear(&v), S_OK);  // frees the string (checked by the sanitizer build)
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(RegistryTree, SerializesAndParsesBack) {
  RegistryTree tree;
  // An empty value name means the key's default value. Setting it on A\B also creates the parent
  // A, which the key list below includes.
  ASSERT_TRUE(tree.SetValue("A\\B", "", "default"));
  // Quotes, a backslash, a line break and a non-ASCII letter all have to survive escaping and
  // parsing.
  ASSERT_TRUE(tree.SetValue("A\\B", "Quoted \"name\"", "back\\slash \"quote\"\nline two ñ"));
  ASSERT_TRUE(tree.CreateKey("A\\Empty"));
  const auto parsed = RegistryTree::Parse(tree.Serialize());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Keys(), (std::vector<std::string>{"A", "A\\B", "A\\Empty"}));
  // Lookups ignore case in key paths and value names, while Keys returns the spelling used at
  // creation.
  EXPECT_EQ(parsed->GetValue("a\\b"), "default");
  EXPECT_EQ(parsed->GetValue("A\\B", "QUOTED \"NAME\""), "back\\slash \"quote\"\nline two ñ");
  EXPECT_TRUE(parsed->Values("A\\Empty").empty());
  EXPECT_EQ(parsed->Serialize(), tree.Serialize());
}

TEST(RegistryTree, DeleteTreeRemovesTheSubtreeOnly) {
  RegistryTree tree;
  // {X}2 and {X} b share the text prefix of {X} but are siblings. In plain character order they
  // even fall between {X} and its children, because space and 2 sort before the backslash, so
  // deletion must neither take them nor stop at them.
  for (const char* key : {"CLSID\\{X}", "CLSID\\{X}\\InprocServer32", "CLSID\\{X}\\MiscStatus\\1",
                          "CLSID\\{X}2", "CLSID\\{X} b", "CLSID\\{Y}"}) {
    ASSERT_TRUE(tree.CreateKey(key));
  }
  EXPECT_TRUE(tree.DeleteTree("clsid\\{x}"));
  EXPECT_EQ(tree.Keys(), (std::vector<std::string>{"CLSID", "CLSID\\{X} b", "CLSID\\{X}2", "CLSID\\{Y}"}));
  EXPECT_EQ(tree.SubKeys("CLSID"), (std::vector<std::string>{"{X} b", "{X}2", "{Y}"}));
  // The key is already gone, and false tells the caller that nothing was deleted.
  EXPECT_FALSE(tree.DeleteTree("CLSID\\{X}"));
}

TEST(RegistryTree, RefusesMalformedTextAndPaths) {
  // In order: a value outside any key, a line that is no value, a missing closing quote, an
  // unknown escape, text after the value, an empty key, an empty path component, a trailing
  // backslash and a missing equals sign.
  for (const char* bad : {"@=\"value before any key\"", "[Key]\nnot a value", "[Key]\n@=\"unterminated",
                          "[Key]\n@=\"bad escape \\t\"", "[Key]\n@=\"x\" trailing", "[]", "[A\\\\B]", "[A\\]",
                          "[Key]\n\"name\"\"x\""}) {
    EXPECT_FALSE(RegistryTree::Parse(bad)) << bad;
  }
  EXPECT_TRUE(RegistryTree::Parse("# comment\n; comment\r\n\n[Key]\r\n  @=\"x\"  \r\n"));
  RegistryTree tree;
  // Paths are checked on entry too. A line break would split the key's header line in the file,
  // and a leading backslash makes an empty first component.
  EXPECT_FALSE(tree.CreateKey(""));
  EXPECT_FALSE(tree.CreateKey("A\nB"));
  EXPECT_FALSE(tree.SetValue("\\A", "", "x"));
}

TEST(ClassesRoot, LocationFollowsTheEnvironment) {
  // Copied into a string because later setenv calls can invalidate the pointer that getenv
  // returns.
  const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("SORVANI_CLASSES_ROOT");
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  // A relative XDG_CONFIG_HOME is ignored, so the path falls back to .config under HOME.
  EXPECT_EQ(ClassesRootPath(), "/home/someone/.config/sorvani/classes.reg");
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(ClassesRootPath(), "/xdg/sorvani/classes.reg");
  ::setenv("SORVANI_CLASSES_ROOT", "/elsewhere/classes.reg", 1);
  // This variable names the file itself, not a directory, and wins although XDG_CONFIG_HOME is
  // still set.
  EXPECT_EQ(ClassesRootPath(), "/elsewhere/classes.reg");
  ::unsetenv("SORVANI_CLASSES_ROOT");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", saved.c_str(), 1);
}

TEST(ClassesRoot, FailedEditOrUnreadableFileChangesNothing) {
  comtest::PrivateRegistry registry;
  ASSERT_EQ(EditClassesRoot([](RegistryTree& t) { return t.SetValue("Kept", "", "1") ? S_OK : E_FAIL; }),
            S_OK);
  EXPECT_EQ(EditClassesRoot([](RegistryTree& t) {
              // The tree is changed before the callback fails, so the test shows that a made
              // change is discarded with the failure.
              t.SetValue("Lost", "", "1");
              return E_FAIL;
            }),
            E_FAIL);
  auto tree = registry.Read();
  EXPECT_EQ(tree.Keys(), std::vector<std::string>{"Kept"});

  // A damaged file is reported, not silently replaced by an empty registry.
  { std::ofstream(registry.file()) << "garbage\n"; }
  EXPECT_EQ(ReadClassesRoot(tree), REGDB_E_READREGDB);
  // The callback would succeed, but the read error comes first and nothing is written over the
  // damaged text.
  EXPECT_EQ(EditClassesRoot([](RegistryTree&) { return S_OK; }), REGDB_E_READREGDB);
  std::ifstream in(registry.file());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "garbage\n");
}

// The user's own lines stay where they are; a registry file that is a link stays one and the
// file it points to is what changes. Registering and unregistering gives the file back as it was.
TEST(ClassesRoot, ALinkedFileIsUpdatedWhereItPointsWithTheUsersLinesKept) {
  comtest::PrivateRegistry registry;
  std::filesystem::create_directories(registry.dir() / "shared");
  const auto real = registry.dir() / "shared" / "classes.reg";
  const std::string original = "# mine\n\n; also mine\n[Existing]\n@=\"1\"\n# after\n";
  { std::ofstream(real) << original; }
  // The target is relative, so it resolves against the directory of the link, not the working
  // directory.
  std::filesystem::create_symlink("shared/classes.reg", registry.file());
  // Reads the target directly: had an edit replaced the link with a regular file, the old content
  // would show up here.
  const auto read = [&] {
    std::ifstream in(real);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };

  ASSERT_EQ(EditClassesRoot([](RegistryTree& t) {
              return t.SetValue("New\\Key", "", "x") && t.SetValue("Existing", "Name", "v") ? S_OK : E_FAIL;
            }),
            S_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(registry.file()));
  // The new value joins the end of its section's values, ahead of the user's comment. New keys go
  // to the end of the file, each after a blank line, and the implied parent New gets its own
  // header.
  EXPECT_EQ(read(),
            "# mine\n\n; also mine\n[Existing]\n@=\"1\"\n\"Name\"=\"v\"\n# after\n"
            "\n[New]\n\n[New\\Key]\n@=\"x\"\n");
  ASSERT_EQ(EditClassesRoot([](RegistryTree& t) {
              t.DeleteTree("New");
              t.SetValue("Existing", "", "2");
              return S_OK;
            }),
            S_OK);
  // Deleting New also removes the blank lines added with it, and the changed default value is
  // rewritten in place.
  EXPECT_EQ(read(), "# mine\n\n; also mine\n[Existing]\n@=\"2\"\n\"Name\"=\"v\"\n# after\n");
  ASSERT_EQ(EditClassesRoot([](RegistryTree& t) { return t.DeleteTree("Existing") ? S_OK : E_FAIL; }), S_OK);
  // The header and values of the section go, but the comment below them is the user's and stays.
  EXPECT_EQ(read(), "# mine\n\n; also mine\n# after\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(registry.dir() / "shared"), {}), 2);  // + lock
}

TEST(ClassesRoot, ConcurrentWritersInSeveralProcessesLoseNothing) {
  comtest::PrivateRegistry registry;
  constexpr int kWriters = 3;
  constexpr int kEdits = 40;
  // Reading, editing and saving must happen under one lock. Otherwise two processes could start
  // from the same content and the later save would drop the other's key.
  ASSERT_TRUE(comtest::RunInChildren(kWriters, [](int k) {
    for (int i = 0; i < kEdits; ++i) {
      const std::string key = "Writer" + std::to_string(k) + "\\" + std::to_string(i);
      if (FAILED(
              EditClassesRoot([&](RegistryTree& t) { return t.SetValue(key, "", key) ? S_OK : E_FAIL; }))) {
        // Reported through the return value, since a failed expectation recorded in a child
        // process would not reach the parent's test result.
        return 1;
      }
    }
    return 0;
  }));
  const auto tree = registry.Read();
  for (int k = 0; k < kWriters; ++k) {
    // The writers use separate keys, for example Writer1\7, so each must end with all 40 of its
    // subkeys.
    EXPECT_EQ(tree.SubKeys("Writer" + std::to_string(k)).size(), static_cast<std::size_t>(kEdits));
  }
  // No temporary file is left behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(registry.dir())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);  // classes.reg and its lock file
}

std::string ClassKey(REFCLSID clsid) {
  return "CLSID\\" + StringFromGuid(clsid);
}

TEST(ClassCreation, FailsCleanlyForUnregisteredOrBrokenServers) {
  comtest::PrivateRegistry registry;
  // A non-null start value shows that a failed creation writes null to the output.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kSomeClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  // The class is still unregistered, yet E_POINTER is returned, so the output pointer is checked
  // before the lookup.
  EXPECT_EQ(CoCreateInstance(kSomeClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);

  const struct {
    const char* module;
    HRESULT expected;
  } cases[] = {
      {"", REGDB_E_CLASSNOTREG},
      {"/nonexistent/libnothing.so", CO_E_DLLNOTFOUND},
      {EMPTY_MODULE, CO_E_ERRORINDLL},
  };
  // Each pass overwrites the same value, so creation has to use the path just written and not one
  // remembered from an earlier attempt.
  for (const auto& c : cases) {
    ASSERT_EQ(EditClassesRoot([&](RegistryTree& t) {
                return t.SetValue(ClassKey(kSomeClass) + "\\InprocServer32", "", c.module) ? S_OK : E_FAIL;
              }),
              S_OK);
    EXPECT_EQ(CoCreateInstance(kSomeClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), c.expected)
        << c.module;
    EXPECT_EQ(object, nullptr);
  }
  // A text file where the module should be.
  { std::ofstream(registry.dir() / "fake.so") << "not a library"; }
  ASSERT_EQ(EditClassesRoot([&](RegistryTree& t) {
              return t.SetValue(ClassKey(kSomeClass) + "\\InprocServer32", "",
                                (registry.dir() / "fake.so").string())
                         ? S_OK
                         : E_FAIL;
            }),
            S_OK);
  // A file that exists but cannot be loaded gives the same code as a missing one.
  EXPECT_EQ(CoCreateInstance(kSomeClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), CO_E_DLLNOTFOUND);
  // Registration calls report load failures with the same codes as class creation.
  EXPECT_EQ(CallModuleRegistration(EMPTY_MODULE, false), CO_E_ERRORINDLL);
  EXPECT_EQ(CallModuleRegistration("/nonexistent/libnothing.so", true), CO_E_DLLNOTFOUND);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(LoadRegTypeInfo(kSomeClass, 1, 0, kSomeClass, &info), TYPE_E_LIBNOTREGISTERED);
}

TEST(ClassCreation, ProgIdFollowsCurVerWithoutLooping) {
  comtest::PrivateRegistry registry;
  // Marks an answer taken from an entry's own CLSID; getting it for App.Thing would mean that
  // CurVer was ignored.
  constexpr CLSID kOld = MakeGuid("{00000000-0000-0000-0000-000000000001}");
  ASSERT_EQ(EditClassesRoot([&](RegistryTree& t) {
              const bool ok = t.SetValue("App.Thing", "", "") &&
                              t.SetValue("App.Thing\\CLSID", "", StringFromGuid(kOld)) &&
                              t.SetValue("App.Thing\\CurVer", "", "App.Thing.2") &&
                              t.SetValue("App.Thing.2\\CLSID", "", StringFromGuid(kSomeClass)) &&
                              t.SetValue("Loop.A\\CurVer", "", "Loop.B") &&
                              t.SetValue("Loop.A\\CLSID", "", StringFromGuid(kOld)) &&
                              t.SetValue("Loop.B\\CurVer", "", "Loop.A") &&
                              t.SetValue("Loop.B\\CLSID", "", StringFromGuid(kOld));
              return ok ? S_OK : E_FAIL;
            }),
            S_OK);
  CLSID clsid{};
  // The path is App.Thing, its CurVer App.Thing.2, then that entry's CLSID, which is kSomeClass.
  EXPECT_EQ(CLSIDFromProgID(u"app.thing", &clsid), S_OK);
  EXPECT_EQ(clsid, kSomeClass);
  EXPECT_EQ(CLSIDFromProgID(u"App.Thing.2", &clsid), S_OK);
  EXPECT_EQ(clsid, kSomeClass);
  // Both entries of the loop carry kOld, so the result does not depend on where the walk stops.
  EXPECT_EQ(CLSIDFromProgID(u"Loop.A", &clsid), S_OK);  // a CurVer loop ends
  EXPECT_EQ(clsid, kOld);
  EXPECT_EQ(CLSIDFromProgID(u"No.Such", &clsid), CO_E_CLASSSTRING);
  // The variable held kOld from the call before, so this shows that a failure clears it.
  EXPECT_EQ(clsid, GUID_NULL);
}

// ---------------------------------------------------------------------------------------------
// Late binding through our ITypeInfo, on an interface defined here.

class IEcho : public IUnknown {
 public:
  // The three IUnknown methods take slots 0 to 2. Reordering these declarations means changing the
  // slots in kEchoMethods as well.
  virtual HRESULT Join(BSTR a, BSTR b, BSTR c, BSTR* out) = 0;  // slot 3
  virtual HRESULT Fail(BSTR* out) = 0;                          // slot 4

 protected:
  // Protected and non-virtual: it adds no slot to the table, and nobody can delete an object
  // through the interface.
  ~IEcho() = default;
};

constexpr IID IID_IEcho = MakeGuid("{0E0E0E0E-0000-0000-0000-000000000001}");

// The object belongs to the fixture, so the reference counts are constant and Release never
// deletes. QueryInterface always refuses, so Invoke has to work with the very pointer it is given.
class Echo final : public IEcho {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Join(BSTR a, BSTR b, BSTR c, BSTR* out) override {
    // The separators make a wrong argument order or a shifted boundary visible in the result.
    std::u16string s = std::u16string(a, SysStringLen(a)) + u"|" + std::u16string(b, SysStringLen(b)) + u"|" +
                       std::u16string(c, SysStringLen(c));
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return S_OK;
  }
  HRESULT Fail(BSTR* out) override {
    *out = nullptr;
    return E_ACCESSDENIED;
  }
};

constexpr const char* kJoinParams[] = {"first", "second", "third"};
// The member ids 5 and 6 differ from the slots 3 and 4, so mixing the two up would fail the tests.
// The parameter count leaves out the returned string.
constexpr TypeLibMethod kEchoMethods[] = {
    {"Join", 5, 3, "joins three", kTypeLibSignatureBstrInBstrRet, 3, kJoinParams},
    {"Fail", 6, 4, "always fails", kTypeLibSignatureBstrInBstrRet, 0, nullptr},
};
constexpr TypeLibInterface kEchoInterface[] = {{IID_IEcho, "IEcho", "echo interface", 0, 2, kEchoMethods}};
constexpr TypeLibrary kEchoLibrary = {kTypeLibFormat,
                                      MakeGuid("{0E0E0E0E-0000-0000-0000-000000000002}"),
                                      1,
                                      0,
                                      0,
                                      "EchoLib",
                                      "Echo 1.0",
                                      1,
                                      kEchoInterface,
                                      0,
                                      nullptr};

class TypeInfoTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use info_ without
  // checking it.
  void SetUp() override { ASSERT_EQ(CreateTypeInfo(kEchoLibrary, IID_IEcho, info_.Put()), S_OK); }

  ComPtr<ITypeInfo> info_;
  Echo echo_;
};

TEST_F(TypeInfoTest, MapsNamesIgnoringCase) {
  std::u16string names[] = {u"JOIN", u"Third", u"first", u"nope"};
  LPOLESTR ptrs[] = {names[0].data(), names[1].data(), names[2].data(), names[3].data()};
  MEMBERID ids[4] = {};
  // The first name is the method and the rest are its parameters in any order: JOIN gives id 5,
  // Third gives position 2 and first gives position 0.
  EXPECT_EQ(info_->GetIDsOfNames(ptrs, 3, ids), S_OK);
  EXPECT_EQ(ids[0], 5);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(info_->GetIDsOfNames(ptrs, 4, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[3], DISPID_UNKNOWN);
  EXPECT_EQ(info_->GetIDsOfNames(&ptrs[3], 1, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);

  Bstr name, doc;
  EXPECT_EQ(info_->GetDocumentation(5, name.Put(), doc.Put()), S_OK);
  EXPECT_EQ(name.view(), u"Join");
  EXPECT_EQ(doc.view(), u"joins three");
  // MEMBERID_NIL asks for the documentation of the interface itself.
  EXPECT_EQ(info_->GetDocumentation(MEMBERID_NIL, name.Put(), doc.Put()), S_OK);
  EXPECT_EQ(name.view(), u"IEcho");
  EXPECT_EQ(info_->GetDocumentation(99, name.Put(), nullptr), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeInfoTest, InvokePassesArgumentsInDeclarationOrder) {
  Bstr a(u"uno"), b(u"dos"), c(u"tres");
  VARIANT args[3];  // last argument first
  for (auto& v : args) VariantInit(&v), v.vt = VT_BSTR;
  // The variants only borrow the strings, which a, b and c still own, so clearing the variants
  // would free them twice.
  args[2].bstrVal = a.get();
  args[1].bstrVal = b.get();
  args[0].bstrVal = c.get();
  DISPPARAMS params{args, nullptr, 3, 0};
  VARIANT result;
  VariantInit(&result);
  // Callers that want a result often pass both flags; the method flag among them is enough for
  // Join.
  EXPECT_EQ(info_->Invoke(static_cast<IEcho*>(&echo_), 5, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                          &result, nullptr, nullptr),
            S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal, SysStringLen(result.bstrVal)), u"uno|dos|tres");
  VariantClear(&result);
}

TEST_F(TypeInfoTest, InvokeRefusesBadCalls) {
  Bstr s(u"x");
  VARIANT args[3];
  for (auto& v : args) VariantInit(&v), v.vt = VT_BSTR, v.bstrVal = s.get();
  DISPID named = 0;
  // Join takes three arguments and Fail none, so two for id 5 are too few and one for id 6 is too
  // many.
  const struct {
    const char* what;
    MEMBERID memid;
    WORD flags;
    DISPPARAMS params;
    HRESULT expected;
  } cases[] = {
      {"unknown member", 77, DISPATCH_METHOD, {args, nullptr, 3, 0}, DISP_E_MEMBERNOTFOUND},
      {"property get only", 5, DISPATCH_PROPERTYGET, {args, nullptr, 3, 0}, DISP_E_MEMBERNOTFOUND},
      {"too few", 5, DISPATCH_METHOD, {args, nullptr, 2, 0}, DISP_E_BADPARAMCOUNT},
      {"too many", 6, DISPATCH_METHOD, {args, nullptr, 1, 0}, DISP_E_BADPARAMCOUNT},
      {"named", 5, DISPATCH_METHOD, {args, &named, 3, 1}, DISP_E_NONAMEDARGS},
      {"no argument array", 5, DISPATCH_METHOD, {nullptr, nullptr, 3, 0}, E_INVALIDARG},
  };
  // Copied because the table is const while Invoke takes a pointer to modifiable parameters.
  for (auto c : cases) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(
        info_->Invoke(static_cast<IEcho*>(&echo_), c.memid, c.flags, &c.params, &result, nullptr, nullptr),
        c.expected)
        << c.what;
    // A refused call leaves the result empty, so the caller has nothing to free.
    EXPECT_EQ(result.vt, VT_EMPTY) << c.what;
  }

  args[1].vt = VT_I4;  // the second argument
  args[1].lVal = 7;
  DISPPARAMS params{args, nullptr, 3, 0};
  UINT argErr = 99;
  EXPECT_EQ(
      info_->Invoke(static_cast<IEcho*>(&echo_), 5, DISPATCH_METHOD, &params, nullptr, nullptr, &argErr),
      DISP_E_TYPEMISMATCH);
  // The index counts within the reversed array; the middle of three is 1 from either end. The
  // start value 99 shows that it was written.
  EXPECT_EQ(argErr, 1u);

  // A failing method becomes DISP_E_EXCEPTION with its HRESULT in the exception information.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXCEPINFO excep{};
  EXPECT_EQ(info_->Invoke(static_cast<IEcho*>(&echo_), 6, DISPATCH_METHOD, &none, nullptr, &excep, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, E_ACCESSDENIED);
}

TEST(TypeLibraryData, InconsistentDataIsRefused) {
  // The copies are linked by pointers, lib to itf to method, so later changes to method are seen
  // through lib.
  TypeLibMethod method = kEchoMethods[0];
  method.paramCount = kTypeLibMaxParams + 1;
  TypeLibInterface itf = kEchoInterface[0];
  itf.methods = &method;
  itf.methodCount = 1;
  TypeLibrary lib = kEchoLibrary;
  lib.interfaces = &itf;
  ITypeInfo* info = nullptr;
  EXPECT_EQ(CreateTypeInfo(lib, IID_IEcho, &info), E_INVALIDARG);
  // The count is valid again, which leaves the signature as the only reason for refusal.
  method.paramCount = 3;
  method.signature = 42;
  EXPECT_EQ(CreateTypeInfo(lib, IID_IEcho, &info), E_INVALIDARG);
  // Here the library is consistent but does not describe the requested interface, which gives a
  // different code.
  EXPECT_EQ(CreateTypeInfo(kEchoLibrary, IID_IUnknown, &info), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(info, nullptr);
  RegistryTree tree;
  // The signature in lib is still invalid. The check comes before the first key is written, so the
  // tree stays empty and not half filled.
  EXPECT_EQ(WriteTypeLibKeys(tree, lib, "/m.so", "/"), E_INVALIDARG);
  EXPECT_TRUE(tree.Keys().empty());
}

}  // namespace
