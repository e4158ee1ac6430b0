// How the servers start: the program listens on a port of 127.0.0.1 and starts
// /usr/bin/python3 with the server script and that port (Wine runs a Linux program given by
// its DOS path). The script connects back and reports its servers' ports and the test CA
// before it serves; the connection then stays open and the script serves until it closes.
// Wine hands no standard handles to a Linux program, hence the connection.
#include "tests/net/test_servers_win32.h"

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "support/win32_handles.h"
#include "tests/socket_wait_win32.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kScript = QUELMAR_SOURCE_DIR "/tests/net/server/test_server.py";
// The script connects before it makes its certificates, which takes a second or two.
constexpr int kConnectSeconds = 30;
constexpr int kReportSeconds = 60;
// Old test CAs of a program that crashed carry this name too and are removed at start.
constexpr const char* kCaName = "Quelmar test CA";

struct WinsockUse {
  WinsockUse() {
    WSADATA data;
    ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockUse() {
    if (ok) WSACleanup();
  }
  bool ok = false;
};

class UniqueSocket {
 public:
  UniqueSocket() = default;
  explicit UniqueSocket(SOCKET s) : s_(s) {}
  ~UniqueSocket() { reset(); }
  UniqueSocket(const UniqueSocket&) = delete;
  UniqueSocket& operator=(const UniqueSocket&) = delete;
  void reset(SOCKET s = INVALID_SOCKET) {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = s;
  }
  SOCKET get() const { return s_; }
  explicit operator bool() const { return s_ != INVALID_SOCKET; }

 private:
  SOCKET s_ = INVALID_SOCKET;
};

// The certificate store calls, taken from crypt32.dll when first needed: the programs of
// the project link no certificate library, and only this fixture needs one.
struct Crypt32 {
  decltype(&CertOpenStore) openStore;
  decltype(&CertCloseStore) closeStore;
  decltype(&CertFindCertificateInStore) findCertificate;
  decltype(&CertDuplicateCertificateContext) duplicateCertificate;
  decltype(&CertDeleteCertificateFromStore) deleteCertificate;
  decltype(&CertAddEncodedCertificateToStore) addEncodedCertificate;
  decltype(&CertCreateCertificateContext) createCertificate;
  decltype(&CertFreeCertificateContext) freeCertificate;
  decltype(&CertControlStore) controlStore;
  bool loaded = false;
};

template <typename F>
void Take(HMODULE module, const char* name, F& function) {
  function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const Crypt32& Crypt() {
  static const Crypt32 crypt = [] {
    Crypt32 c{};
    HMODULE module = LoadLibraryW(L"crypt32.dll");  // stays loaded for the program
    if (module == nullptr) return c;
    Take(module, "CertOpenStore", c.openStore);
    Take(module, "CertCloseStore", c.closeStore);
    Take(module, "CertFindCertificateInStore", c.findCertificate);
    Take(module, "CertDuplicateCertificateContext", c.duplicateCertificate);
    Take(module, "CertDeleteCertificateFromStore", c.deleteCertificate);
    Take(module, "CertAddEncodedCertificateToStore", c.addEncodedCertificate);
    Take(module, "CertCreateCertificateContext", c.createCertificate);
    Take(module, "CertFreeCertificateContext", c.freeCertificate);
    Take(module, "CertControlStore", c.controlStore);
    c.loaded = c.openStore && c.closeStore && c.findCertificate && c.duplicateCertificate &&
               c.deleteCertificate && c.addEncodedCertificate && c.createCertificate && c.freeCertificate &&
               c.controlStore;
    return c;
  }();
  return crypt;
}

struct StoreCloser {
  void operator()(HCERTSTORE store) const { Crypt().closeStore(store, 0); }
};
using UniqueStore = UniqueWin32<HCERTSTORE, StoreCloser, nullptr>;

// The DOS path of a Linux path, through Wine's own export; empty outside Wine.
std::wstring DosPath(const char* unixPath) {
  using Converter = WCHAR* (*)(const char*);
  auto convert = reinterpret_cast<Converter>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (convert == nullptr) return {};
  WCHAR* dos = convert(unixPath);
  if (dos == nullptr) return {};
  std::wstring out(dos);
  HeapFree(GetProcessHeap(), 0, dos);
  return out;
}

UniqueStore OpenRootStore() {
  if (!Crypt().loaded) return UniqueStore();
  return UniqueStore(Crypt().openStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
}

void RemoveTestCas(HCERTSTORE store) {
  const Crypt32& crypt = Crypt();
  std::vector<PCCERT_CONTEXT> found;
  for (PCCERT_CONTEXT c = crypt.findCertificate(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_A, kCaName, nullptr);
       c != nullptr; c = crypt.findCertificate(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_A, kCaName, c)) {
    found.push_back(crypt.duplicateCertificate(c));
  }
  for (PCCERT_CONTEXT c : found) crypt.deleteCertificate(c);  // frees the context too
}

// Writes a changed system store back to the registry now: Wine writes it only when the last
// reference to the store goes, and a deleted certificate can keep one.
bool Commit(HCERTSTORE store) { return Crypt().controlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr) != FALSE; }

std::vector<BYTE> FromHex(const std::string& hex) {
  std::vector<BYTE> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs the servers for the whole program: started by the first test that needs them,
// stopped (and the test CA taken out of the Root store) when the tests are over.
class ServerProcess : public ::testing::Environment {
 public:
  const TestServers* Start(std::string& why) {
    if (!started_) {
      started_ = true;
      ok_ = Launch(why_);
    }
    why = why_;
    return ok_ ? &servers_ : nullptr;
  }

  void TearDown() override {
    control_.reset();  // the script sees the end of its connection and stops
    if (caInstalled_) {
      UniqueStore root = OpenRootStore();
      if (root) {
        RemoveTestCas(root.get());
        Commit(root.get());
      }
      caInstalled_ = false;
    }
  }

 private:
  bool Launch(std::string& why) {
    if (!winsock_.ok) return why = "WSAStartup failed", false;
    UniqueSocket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.get(), 1) != 0 ||
        getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return why = "no listening socket: " + std::to_string(WSAGetLastError()), false;
    }
    const std::wstring python = DosPath(kPython);
    if (python.empty()) return why = "not running under Wine", false;
    // The arguments reach the Linux side as they are: the script goes by its Linux path.
    std::wstring command = L"\"" + python + L"\" \"" + std::wstring(kScript, kScript + std::strlen(kScript)) +
                           L"\" --report-port " + std::to_wstring(ntohs(address.sin_port));
    // QUELMAR_TEST_SERVER_LOG=/path/on/linux keeps the servers' log of requests and failures.
    if (const char* log = std::getenv("QUELMAR_TEST_SERVER_LOG"); log != nullptr && *log != '\0') {
      command += L" --log \"" + std::wstring(log, log + std::strlen(log)) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      return why = "CreateProcess of " + std::string(kPython) + " failed: " + std::to_string(GetLastError()), false;
    }
    // A Linux program gives no handles back; close whatever there is.
    UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);

    if (!WaitUntilReadable(listener.get(), kConnectSeconds)) {
      // Wine's sockets belong to its wineserver: one started in another network namespace
      // (by a run outside this one) listens on another 127.0.0.1.
      return why = "the server script did not connect within " + std::to_string(kConnectSeconds) +
                   " s (is this prefix's wineserver running in another network namespace?)",
             false;
    }
    control_.reset(accept(listener.get(), nullptr, nullptr));
    if (!control_) return why = "accept failed", false;

    std::string report;
    char buffer[4096];
    while (report.find("ready\n") == std::string::npos && report.find("error") == std::string::npos) {
      if (!WaitUntilReadable(control_.get(), kReportSeconds)) return why = "no report from the server script", false;
      int n = recv(control_.get(), buffer, sizeof buffer, 0);
      if (n <= 0) return why = "the server script ended: " + report, false;
      report.append(buffer, static_cast<size_t>(n));
    }
    if (report.find("error") != std::string::npos) return why = report, false;

    std::istringstream lines(report);
    std::string name, value;
    std::vector<BYTE> caDer;
    while (lines >> name) {
      if (name == "ready") break;
      lines >> value;
      if (name == "ca-der") {
        caDer = FromHex(value);
      } else {
        servers_.ports[name] = std::stoi(value);
      }
    }
    return InstallCa(caDer, why);
  }

  bool InstallCa(const std::vector<BYTE>& der, std::string& why) {
    {
      // Committed to the registry, where every later chain engine of this program reads it.
      UniqueStore root = OpenRootStore();
      if (!root) return why = "cannot open the Root store: " + std::to_string(GetLastError()), false;
      RemoveTestCas(root.get());
      if (!Crypt().addEncodedCertificate(root.get(), X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr) ||
          !Commit(root.get())) {
        return why = "cannot add the test CA: " + std::to_string(GetLastError()), false;
      }
    }
    caInstalled_ = true;
    // A store opened afresh must show it; else certificate checks would fail for no fault
    // of the request.
    UniqueStore reopened = OpenRootStore();
    PCCERT_CONTEXT ca = Crypt().createCertificate(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    PCCERT_CONTEXT found = reopened && ca ? Crypt().findCertificate(reopened.get(), X509_ASN_ENCODING, 0,
                                                                    CERT_FIND_EXISTING, ca, nullptr)
                                          : nullptr;
    if (found != nullptr) Crypt().freeCertificate(found);
    if (ca != nullptr) Crypt().freeCertificate(ca);
    if (found == nullptr) return why = "the test CA is not in the Root store after adding it", false;
    return true;
  }

  WinsockUse winsock_;
  UniqueSocket control_;
  TestServers servers_;
  bool started_ = false;
  bool ok_ = false;
  bool caInstalled_ = false;
  std::string why_;
};

ServerProcess* const theServers =
    static_cast<ServerProcess*>(::testing::AddGlobalTestEnvironment(new ServerProcess));

}  // namespace

const TestServers* TestServers::Get(std::string& why) { return theServers->Start(why); }

int TestServers::Port(const std::string& server) const {
  auto found = ports.find(server);
  return found == ports.end() ? 0 : found->second;
}

Text TestServers::Address(const std::string& server) const {
  return "127.0.0.1:" + std::to_string(Port(server));
}

Text TestServers::Url(const std::string& server, const Text& path) const {
  // The HTTPS servers go by the name their certificates carry: Wine compares an address
  // with the certificate's DNS names only.
  if (server.rfind("https", 0) == 0) return UrlByName(server, path);
  return "http://" + Address(server) + path;
}

Text TestServers::UrlByName(const std::string& server, const Text& path) const {
  const bool secure = server.rfind("https", 0) == 0;
  return (secure ? "https://localhost:" : "http://localhost:") + std::to_string(Port(server)) + path;
}
