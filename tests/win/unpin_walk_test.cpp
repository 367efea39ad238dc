// The taskbar unpin's walk over the shell's automation objects, against
// hand-written fakes: Wine's shell offers no taskbar verbs, so only fakes show
// which calls the walk makes, with which arguments, and that it invokes the
// first exact match and nothing else. Every fake counts its references, so a
// walk that leaks or over-releases an object shows too.
#include <windows.h>
#include <oleauto.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell_automation.h"
#include "taskbar_unpin.h"

namespace {

// 从任务栏取消固定(&K), as the shell library holds it (code page 936) and as the
// shell names the verb (UTF-16).
const AnsiText kUnpinText = "\xB4\xD3\xC8\xCE\xCE\xF1\xC0\xB8\xC8\xA1\xCF\xFB\xB9\xCC\xB6\xA8(&K)";
// The same text as the line above in the other encoding. The two must stay in step down to the
// marker and its capital K, since the walk gets the bytes but meets the verb as UTF-16.
const std::wstring kUnpinVerb = L"\u4ECE\u4EFB\u52A1\u680F\u53D6\u6D88\u56FA\u5B9A(&K)";
const std::wstring kOpenVerb = L"\u6253\u5F00(&O)";  // 打开(&O)
// "C:\程序 乗\": line 1 with the backslash the sequence appends; 乗 ends in 0x5C.
const AnsiText kFolder = "C:\\\xB3\xCC\xD0\xF2 \x81\x5C\\";
// The text NameSpace must receive. The bytes of kFolder end in 81 5C 5C: the first 5C is the
// second half of 乗 and the next a real backslash, so the wide form ends in U+4E57 and one
// backslash.
const std::wstring kWideFolder = L"C:\\\u7A0B\u5E8F \u4E57\\";
const AnsiText kFileName = "MyApp.exe";

// One call that reached a fake.
struct Call {
    std::string object;
    std::wstring member;
    // The DISPATCH_ flags exactly as passed to Invoke; a call with both flags does not equal one
    // with a single flag.
    WORD kind;
    UINT argumentCount;
    VARTYPE argumentType;  // VT_EMPTY without an argument
    std::wstring text;     // a VT_BSTR argument
    LONG number;           // a VT_I4 argument

    // Compares all seven fields. That works for calls without text or number because Invoke and
    // the helpers below leave those fields at L"" and 0.
    bool operator==(const Call& other) const {
        return object == other.object && member == other.member && kind == other.kind &&
               argumentCount == other.argumentCount && argumentType == other.argumentType &&
               text == other.text && number == other.number;
    }
};

// Lets a failed comparison of call lists print readable calls instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Call& call) {
    out << call.object << ".";
    // Narrowing loses nothing for the member names used here, which are plain ASCII.
    for (wchar_t c : call.member) out << static_cast<char>(c);
    out << " kind " << call.kind << " args " << call.argumentCount << " vt " << call.argumentType
        << " number " << call.number << " text";
    // The text goes out as hexadecimal code units, since a narrow stream cannot carry the Chinese
    // names: "&K" prints as " 26 4b". The stream returns to decimal after each unit so that later
    // numbers print normally.
    for (wchar_t c : call.text) out << " " << std::hex << static_cast<unsigned>(c) << std::dec;
    return out;
}

constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kGet = DISPATCH_PROPERTYGET;
// The flags expected for Verbs, while Count and Name are expected with kGet alone.
constexpr WORD kMethodOrGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

Call MethodWithText(const std::string& object, const std::wstring& member, const std::wstring& text) {
    return Call{object, member, kMethod, 1, VT_BSTR, text, 0};
}
Call MethodWithNumber(const std::string& object, const std::wstring& member, LONG number) {
    return Call{object, member, kMethod, 1, VT_I4, L"", number};
}
// The kind is a parameter here because calls without an argument come in all three kinds: Verbs,
// Count and DoIt each use a different one.
Call NoArgument(const std::string& object, const std::wstring& member, WORD kind) {
    return Call{object, member, kind, 0, VT_EMPTY, L"", 0};
}

using Answer = std::function<HRESULT(VARIANT* result)>;

// An automation object whose members answer as the test says, logging each
// call. The test owns it; references are only counted.
class FakeObject : public IDispatch {
public:
    // The log is borrowed and must outlive the fake. The fixture gives all its fakes the same one,
    // so the order of calls across objects can be checked.
    FakeObject(std::string name, std::vector<Call>* log) : name_(std::move(name)), log_(log) {}

    // Setting a member again replaces its answer, which is how tests change one step after Wire.
    void On(const std::wstring& member, Answer answer) { members_[member] = std::move(answer); }
    // Removing a member makes GetIDsOfNames fail for it and shifts the ids of the members sorted
    // after it, so do this before the walk looks up names.
    void Forget(const std::wstring& member) { members_.erase(member); }
    ULONG references() const { return references_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            // COM requires the pointer handed out to carry its own reference, which the caller
            // releases.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // Deletes nothing, even at zero. An object released too often thus stays readable, and its
    // wrong count shows in ExpectAllReleased.
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Looks up one name per call, by exact spelling including letter case. Lookups are not logged;
    // the log holds what reaches Invoke.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count != 1) return E_INVALIDARG;
        auto member = members_.find(names[0]);
        if (member == members_.end()) {
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        // The id is the member's place in the sorted map plus one, as 0 is DISPID_VALUE. For the
        // verb list, "Count" gets 1 and "Item" gets 2. Invoke reverses this, so the set of members
        // must not change between the two calls.
        ids[0] = static_cast<DISPID>(std::distance(members_.begin(), member)) + 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD kind, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        if (id < 1 || id > static_cast<DISPID>(members_.size())) return DISP_E_MEMBERNOTFOUND;
        auto member = std::next(members_.begin(), id - 1);
        Call call{name_, member->first, kind, parameters ? parameters->cArgs : 0, VT_EMPTY, L"", 0};
        if (call.argumentCount > 0) {
            // Automation passes arguments in reverse order, so rgvarg[0] is the last one. For the
            // single-argument calls expected here it is the argument itself.
            const VARIANT& argument = parameters->rgvarg[0];
            call.argumentType = argument.vt;
            // A BSTR stores its length, which SysStringLen reads; it gives 0 for a null BSTR.
            if (argument.vt == VT_BSTR) call.text.assign(argument.bstrVal, SysStringLen(argument.bstrVal));
            if (argument.vt == VT_I4) call.number = argument.lVal;
        }
        // Logged before the answer runs, because the answer for Item reads its index from the last
        // log entry. Calls that then fail are logged too.
        log_->push_back(call);
        // A caller that passes no result gets an error from every member, DoIt included, though
        // the call is already in the log.
        if (!result) return E_POINTER;
        return member->second(result);
    }

private:
    std::string name_;
    std::vector<Call>* log_;
    // Ordered, because the ids are positions in it.
    std::map<std::wstring, Answer> members_;
    // Starts at the test's own reference, the one that must be left after the walk.
    ULONG references_ = 1;
};

// Answers with `object`, handing the caller a reference of its own.
Answer Gives(FakeObject* object) {
    return [object](VARIANT* result) {
        object->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = object;
        return S_OK;
    };
}

Answer GivesText(const std::wstring& text) {
    // The text is captured by value, so the answer outlives the string it was made from. Each call
    // allocates a new BSTR, which the caller must free.
    return [text](VARIANT* result) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    };
}

// Gives the count as a double, so the walk has to convert it and a test can offer a fraction.
Answer GivesNumber(double number) {
    return [number](VARIANT* result) {
        result->vt = VT_R8;
        result->dblVal = number;
        return S_OK;
    };
}

// Reports success but leaves the result as the caller prepared it, so a caller that trusts S_OK
// alone would go on without an object.
Answer GivesNothing() {
    return [](VARIANT*) { return S_OK; };
}

// The name is still found and the call logged; the failure comes from Invoke, unlike after Forget.
Answer Fails() {
    return [](VARIANT*) { return E_FAIL; };
}

// The shell, its folder, the file's item, its verb list and its verbs, wired
// as the real ones are.
class UnpinWalkTest : public testing::Test {
protected:
    // Call once per test, before Walk: verbs are appended to verbList_, and a second call would
    // keep the earlier ones. The verbs are named "verb0", "verb1" and so on, as the expected calls
    // spell them.
    void Wire(const std::vector<std::wstring>& verbNames) {
        shell_.On(L"NameSpace", Gives(&folder_));
        folder_.On(L"ParseName", Gives(&item_));
        item_.On(L"Verbs", Gives(&verbs_));
        verbs_.On(L"Count", GivesNumber(static_cast<double>(verbNames.size())));
        for (size_t i = 0; i < verbNames.size(); ++i) {
            // Each verb is allocated on its own so that its address holds while the vector grows.
            verbList_.push_back(std::make_unique<FakeObject>("verb" + std::to_string(i), &log_));
            verbList_.back()->On(L"Name", GivesText(verbNames[i]));
            verbList_.back()->On(L"DoIt", GivesNothing());
        }
        verbs_.On(L"Item", [this](VARIANT* result) {
            const Call& call = log_.back();
            // An answer receives just the result, so the index comes from the entry Invoke has
            // just logged. With three verbs, 0 to 2 are valid; 3, -1 or an index that is not VT_I4
            // gives DISP_E_BADINDEX.
            if (call.argumentType != VT_I4 || call.number < 0 ||
                call.number >= static_cast<LONG>(verbList_.size())) {
                return DISP_E_BADINDEX;
            }
            return Gives(verbList_[static_cast<size_t>(call.number)].get())(result);
        });
    }

    bool Walk(const AnsiText& unpinText = kUnpinText) {
        // This reference is the one DispatchRef gives back when it goes out of scope, leaving the
        // shell's count at 1 again.
        shell_.AddRef();
        DispatchRef shell(&shell_);
        return InvokeUnpinVerb(shell, kFolder, kFileName, unpinText);
    }

    std::vector<Call> DoItCalls() const {
        std::vector<Call> calls;
        for (const Call& call : log_) {
            if (call.member == L"DoIt") calls.push_back(call);
        }
        return calls;
    }

    // After the walk only the test's own reference is left on every object.
    void ExpectAllReleased() const {
        EXPECT_EQ(shell_.references(), 1u) << "shell";
        EXPECT_EQ(folder_.references(), 1u) << "folder";
        EXPECT_EQ(item_.references(), 1u) << "item";
        EXPECT_EQ(verbs_.references(), 1u) << "verbs";
        for (const auto& verb : verbList_) EXPECT_EQ(verb->references(), 1u) << "verb";
    }

    // Declared before the fakes, which hold its address, so it is destroyed after them.
    std::vector<Call> log_;
    FakeObject shell_{"shell", &log_};
    FakeObject folder_{"folder", &log_};
    FakeObject item_{"item", &log_};
    FakeObject verbs_{"verbs", &log_};
    std::vector<std::unique_ptr<FakeObject>> verbList_;
};

TEST_F(UnpinWalkTest, InvokesTheFirstExactMatchAndNothingAfterIt) {
    Wire({kOpenVerb, kUnpinVerb, kUnpinVerb});
    EXPECT_TRUE(Walk());
    // The whole log is compared, so an extra call fails the test as much as a missing one. The
    // second match, verb2, is not even fetched: there is no Item call with 2.
    const std::vector<Call> expected = {
        MethodWithText("shell", L"NameSpace", kWideFolder),
        MethodWithText("folder", L"ParseName", L"MyApp.exe"),
        NoArgument("item", L"Verbs", kMethodOrGet),
        NoArgument("verbs", L"Count", kGet),
        MethodWithNumber("verbs", L"Item", 0),
        NoArgument("verb0", L"Name", kGet),
        MethodWithNumber("verbs", L"Item", 1),
        NoArgument("verb1", L"Name", kGet),
        NoArgument("verb1", L"DoIt", kMethod),
    };
    EXPECT_EQ(log_, expected);
    ExpectAllReleased();
}

struct NearMissCase {
    const char* name;
    // The name the shell offers, against the text searched for in unpinText.
    std::wstring verb;
    AnsiText unpinText;
};

void PrintTo(const NearMissCase& c, std::ostream* out) { *out << c.name; }

class NearMissTest : public UnpinWalkTest, public testing::WithParamInterface<NearMissCase> {};

// Each verb list holds the near miss and, before it, a verb of another name:
// the walk looks at both and invokes neither.
TEST_P(NearMissTest, IsNeverInvoked) {
    Wire({kOpenVerb, GetParam().verb});
    EXPECT_FALSE(Walk(GetParam().unpinText));
    EXPECT_TRUE(DoItCalls().empty());
    ExpectAllReleased();
}

// "marker_moved" differs just in where the ampersand stands, so a comparison that dropped markers
// would match it. In "empty_name_and_no_unpin_text" both sides are empty and thus equal, so
// comparing alone is not enough: an empty text must match nothing.
INSTANTIATE_TEST_SUITE_P(
    UnpinWalk, NearMissTest,
    testing::Values(
        NearMissCase{"letter_case", L"\u4ECE\u4EFB\u52A1\u680F\u53D6\u6D88\u56FA\u5B9A(&k)", kUnpinText},
        NearMissCase{"no_marker", L"\u4ECE\u4EFB\u52A1\u680F\u53D6\u6D88\u56FA\u5B9A(K)", kUnpinText},
        NearMissCase{"marker_moved", L"Unpin from &taskbar", "Unpin from tas&kbar"},
        NearMissCase{"latin_letter_case", L"Unpin from Tas&kbar", "Unpin from tas&kbar"},
        NearMissCase{"trailing_space", kUnpinVerb + L" ", kUnpinText},
        NearMissCase{"empty_name", L"", kUnpinText},
        NearMissCase{"empty_name_and_no_unpin_text", L"", ""},
        NearMissCase{"no_unpin_text", kUnpinVerb, ""}),
    [](const testing::TestParamInfo<NearMissCase>& info) { return std::string(info.param.name); });

// The count is read once, before the loop, and truncated: 2.9 verbs are two.
TEST_F(UnpinWalkTest, ReadsTheCountOnceAndTruncatesIt) {
    // The match sits at index 2. Truncating 2.9 to 2 stops after indexes 0 and 1, while rounding
    // to 3 would reach it and invoke it.
    Wire({kOpenVerb, kOpenVerb, kUnpinVerb});
    verbs_.On(L"Count", GivesNumber(2.9));
    EXPECT_FALSE(Walk());
    int counts = 0, items = 0;
    for (const Call& call : log_) {
        counts += call.member == L"Count";
        items += call.member == L"Item";
    }
    EXPECT_EQ(counts, 1);
    EXPECT_EQ(items, 2);
    EXPECT_TRUE(DoItCalls().empty());
    ExpectAllReleased();
}

// The steps in the order the walk takes them. DoIt is left out, as it is the call these failures
// must prevent.
enum class Step { kNameSpace, kParseName, kVerbs, kCount, kItem, kName };
// The three fail at different points: the name lookup, the call itself, and a call that succeeds
// without giving a value.
enum class Failure { kUnknownMember, kCallFails, kNoObject };

struct FailedStepCase {
    const char* name;
    Step step;
    Failure failure;
};

void PrintTo(const FailedStepCase& c, std::ostream* out) { *out << c.name; }

class FailedStepTest : public UnpinWalkTest, public testing::WithParamInterface<FailedStepCase> {};

// The unpin verb is there, but one step on the way to it fails: nothing is
// invoked and the result is false.
TEST_P(FailedStepTest, InvokesNothing) {
    const FailedStepCase& c = GetParam();
    // Wired first, since the kName case needs verbList_[0] and the failure must replace an answer
    // already set. The one verb matches, so a walk that ignored the failure could invoke it.
    Wire({kUnpinVerb});
    FakeObject* object = nullptr;
    std::wstring member;
    switch (c.step) {
        case Step::kNameSpace: object = &shell_, member = L"NameSpace"; break;
        case Step::kParseName: object = &folder_, member = L"ParseName"; break;
        case Step::kVerbs: object = &item_, member = L"Verbs"; break;
        case Step::kCount: object = &verbs_, member = L"Count"; break;
        case Step::kItem: object = &verbs_, member = L"Item"; break;
        case Step::kName: object = verbList_[0].get(), member = L"Name"; break;
    }
    switch (c.failure) {
        case Failure::kUnknownMember: object->Forget(member); break;
        case Failure::kCallFails: object->On(member, Fails()); break;
        case Failure::kNoObject: object->On(member, GivesNothing()); break;
    }
    EXPECT_FALSE(Walk());
    EXPECT_TRUE(DoItCalls().empty());
    // Objects obtained before the failing step must be released on the early way out too.
    ExpectAllReleased();
}

INSTANTIATE_TEST_SUITE_P(
    UnpinWalk, FailedStepTest,
    testing::Values(FailedStepCase{"name_space_unknown", Step::kNameSpace, Failure::kUnknownMember},
                    FailedStepCase{"name_space_fails", Step::kNameSpace, Failure::kCallFails},
                    FailedStepCase{"name_space_gives_no_folder", Step::kNameSpace, Failure::kNoObject},
                    FailedStepCase{"parse_name_fails", Step::kParseName, Failure::kCallFails},
                    FailedStepCase{"parse_name_gives_no_item", Step::kParseName, Failure::kNoObject},
                    FailedStepCase{"verbs_unknown", Step::kVerbs, Failure::kUnknownMember},
                    FailedStepCase{"verbs_gives_no_list", Step::kVerbs, Failure::kNoObject},
                    FailedStepCase{"count_fails", Step::kCount, Failure::kCallFails},
                    FailedStepCase{"count_gives_nothing", Step::kCount, Failure::kNoObject},
                    FailedStepCase{"item_fails", Step::kItem, Failure::kCallFails},
                    FailedStepCase{"item_gives_no_verb", Step::kItem, Failure::kNoObject},
                    FailedStepCase{"name_unknown", Step::kName, Failure::kUnknownMember},
                    FailedStepCase{"name_fails", Step::kName, Failure::kCallFails}),
    [](const testing::TestParamInfo<FailedStepCase>& info) { return std::string(info.param.name); });

TEST_F(UnpinWalkTest, WithoutAShellObjectInvokesNothing) {
    Wire({kUnpinVerb});
    // An empty reference stands for a shell that could not be had. The empty log shows that the
    // walk stops before its first call.
    EXPECT_FALSE(InvokeUnpinVerb(DispatchRef(), kFolder, kFileName, kUnpinText));
    EXPECT_TRUE(log_.empty());
    ExpectAllReleased();
}

}  // namespace
