// The firewall look on Windows: the Windows Firewall API over COM (INetFwMgr, INetFwPolicy2).
#include "firewall_win32.h"

#include <netfw.h>
#include <oleauto.h>

#include <cwchar>
#include <optional>

namespace platform {
namespace {

// The UDP port that IsPortAllowed is asked about for this program.
constexpr long kDiscoveryPort = 5556;

// The coclasses, given here so that no import library must carry them.
constexpr CLSID kNetFwMgr = {0x304ce942, 0x6e39, 0x40d8, {0x94, 0x3a, 0xb9, 0x13, 0xc4, 0x0c, 0x9c, 0xd4}};
constexpr CLSID kNetFwPolicy2 = {
    0xe2b3c97f, 0x6ae1, 0x41ac, {0x81, 0x7a, 0xf6, 0xf9, 0x21, 0x66, 0xd7, 0xdd}};

// Same two-pass conversion as its reverse: measure, then fill. A failed measurement yields an
// empty string.
std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size, nullptr,
                      nullptr);
  return narrow;
}

// An ordinal comparison ignoring case (the TRUE), so a rule's path matches the program's in any
// letter case.
bool same_path(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// A COM pointer released by its owner.
template <typename T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  // Hands the slot to a COM out-parameter. An earlier pointer is not released here, so each Com is
  // filled once.
  T** out() { return &p; }
  T* operator->() const { return p; }
};

// A BSTR freed by its owner.
struct Bstr {
  BSTR s = nullptr;
  // Empty text gives a null BSTR; text() reads the length prefix back, and a null one reads as
  // empty.
  explicit Bstr(const std::wstring& text = {}) : s(text.empty() ? nullptr : SysAllocString(text.c_str())) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(s); }
  std::wstring text() const { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }
};

class ComFirewall final : public WindowsFirewall {
 public:
  // Both objects are asked for, whatever the first gives. The result is the manager's when it
  // succeeded, else the policy's, so open fails only when neither exists. Each method checks its
  // own object and gives E_POINTER when it is missing.
  HRESULT open() {
    const HRESULT manager = CoCreateInstance(kNetFwMgr, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwMgr),
                                             reinterpret_cast<void**>(manager_.out()));
    const HRESULT policy = CoCreateInstance(kNetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER,
                                            __uuidof(INetFwPolicy2), reinterpret_cast<void**>(policy_.out()));
    return SUCCEEDED(manager) ? manager : policy;  // one of the two is worth asking
  }

  HRESULT port_allowed(const std::wstring& program, long port, bool& allowed) override {
    if (!manager_.p) return E_POINTER;
    Bstr image(program);
    VARIANT allow;
    VARIANT restricted;
    VariantInit(&allow);
    VariantInit(&restricted);
    const HRESULT result = manager_->IsPortAllowed(image.s, NET_FW_IP_VERSION_ANY, port, nullptr,
                                                   NET_FW_IP_PROTOCOL_UDP, &allow, &restricted);
    // `allowed` changes only on success, and only a VT_BOOL that is not false counts as allowed.
    if (SUCCEEDED(result)) allowed = allow.vt == VT_BOOL && allow.boolVal != VARIANT_FALSE;
    VariantClear(&allow);
    VariantClear(&restricted);
    return result;
  }

  HRESULT current_profiles(long& profiles) override {
    if (!policy_.p) return E_POINTER;
    return policy_->get_CurrentProfileTypes(&profiles);
  }

  // Rules come through the collection's enumerator. An item that is not a dispatch object, not an
  // INetFwRule, or whose properties cannot be read is skipped, not an error.
  HRESULT rules(std::vector<Rule>& out) override {
    if (!policy_.p) return E_POINTER;
    Com<INetFwRules> rules;
    Com<IUnknown> unknown;
    Com<IEnumVARIANT> each;
    HRESULT result = policy_->get_Rules(rules.out());
    if (SUCCEEDED(result)) result = rules->get__NewEnum(unknown.out());
    if (SUCCEEDED(result))
      result = unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(each.out()));
    if (FAILED(result)) return result;
    VARIANT item;
    VariantInit(&item);
    // The loop's step clears each fetched item, on the continue paths too; the clear after the
    // loop covers the last one.
    for (ULONG fetched = 0; each->Next(1, &item, &fetched) == S_OK && fetched == 1; VariantClear(&item)) {
      if (item.vt != VT_DISPATCH || !item.pdispVal) continue;
      Com<INetFwRule> rule;
      if (FAILED(item.pdispVal->QueryInterface(__uuidof(INetFwRule), reinterpret_cast<void**>(rule.out()))))
        continue;
      if (std::optional<Rule> read = read_rule(*rule.p)) out.push_back(std::move(*read));
    }
    VariantClear(&item);
    return S_OK;
  }

 private:
  // All of a rule's properties or none: any failed read drops the rule. A rule without an
  // application gives an empty path, which findings_from ignores.
  static std::optional<Rule> read_rule(INetFwRule& rule) {
    Rule read;
    Bstr name;
    Bstr application;
    NET_FW_RULE_DIRECTION direction{};
    NET_FW_ACTION action{};
    VARIANT_BOOL enabled = VARIANT_FALSE;
    long profiles = 0;
    if (FAILED(rule.get_Name(&name.s)) || FAILED(rule.get_Direction(&direction)) ||
        FAILED(rule.get_Action(&action)) || FAILED(rule.get_Enabled(&enabled)) ||
        FAILED(rule.get_Profiles(&profiles))) {
      return std::nullopt;
    }
    if (FAILED(rule.get_ApplicationName(&application.s))) return std::nullopt;
    read.name = name.text();
    read.application = application.text();
    read.direction = direction;
    read.action = action;
    read.enabled = enabled != VARIANT_FALSE;
    read.profiles = profiles;
    return read;
  }

  Com<INetFwMgr> manager_;
  Com<INetFwPolicy2> policy_;
};

// GetModuleFileNameW truncates and returns the buffer's size when the path does not fit, so the
// buffer doubles from MAX_PATH (260, 520, 1040, ...) until the length falls below its size. A
// length of 0 is a failure and gives an empty path.
std::wstring this_program() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

// COM for this thread, for as long as the look takes.
class ComStarted {
 public:
  // S_FALSE, where COM was already started in this model, also counts as success and is matched by
  // CoUninitialize. RPC_E_CHANGED_MODE is not matched, since this call started nothing.
  ComStarted() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ComStarted(const ComStarted&) = delete;
  ComStarted& operator=(const ComStarted&) = delete;
  ~ComStarted() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  // A thread that runs COM in another model already may still ask.
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

}  // namespace

// Three separate questions: the port verdict, the current profiles and the rules. A failed one
// leaves its part at the default.
FirewallFindings findings_from(WindowsFirewall& firewall, const std::wstring& program) {
  FirewallFindings findings;
  findings.program = utf8(program);
  bool allowed = false;
  if (SUCCEEDED(firewall.port_allowed(program, kDiscoveryPort, allowed))) {
    findings.program_port = allowed ? FirewallFindings::Verdict::allowed : FirewallFindings::Verdict::blocked;
  }
  long profiles = 0;
  const bool profiles_known = SUCCEEDED(firewall.current_profiles(profiles));
  findings.public_network = profiles_known && (profiles & NET_FW_PROFILE2_PUBLIC) != 0;
  std::vector<WindowsFirewall::Rule> rules;
  if (FAILED(firewall.rules(rules))) return findings;
  for (const WindowsFirewall::Rule& rule : rules) {
    // With the profiles unknown, every rule counts. Otherwise a rule's profile mask must share a
    // bit with the current one, so a Domain-and-Private rule is skipped on a Public network.
    const bool applies = !profiles_known || (rule.profiles & profiles) != 0;
    if (rule.enabled && applies && rule.direction == NET_FW_RULE_DIR_IN &&
        rule.action == NET_FW_ACTION_BLOCK && !rule.application.empty() &&
        same_path(rule.application, program)) {
      findings.blocking_rules.push_back(utf8(rule.name));
    }
  }
  // A rule that blocks the program blocks the port too, whatever IsPortAllowed thought of it.
  if (!findings.blocking_rules.empty()) findings.program_port = FirewallFindings::Verdict::blocked;
  return findings;
}

// Null only when open found neither COM object.
std::unique_ptr<WindowsFirewall> open_windows_firewall() {
  auto firewall = std::make_unique<ComFirewall>();
  if (FAILED(firewall->open())) return nullptr;
  return firewall;
}

FirewallFindings look_at_firewall(const std::vector<std::string>& /*interfaces*/) {
  // Declared first so that it is destroyed last: the COM pointers are released before
  // CoUninitialize. `interfaces` goes unused because Windows judges the program and the port.
  const ComStarted com;
  if (!com.usable()) return {};
  const std::unique_ptr<WindowsFirewall> firewall = open_windows_firewall();
  if (!firewall) return {};
  return findings_from(*firewall, this_program());
}

}  // namespace platform
