/*
 * Builds a private network for a test and runs one nginx in it that plays DNS-over-HTTPS servers
 * and the test's own sites. Construction goes through fixed stages: the namespace, the test CA and
 * its certificates, moving the calling thread inside, then writing nginx's configuration and
 * waiting for its ports. A stage that fails leaves its reason in error_ and the later ones do not
 * run. Afterwards tests and nginx meet in the temporary folder: answers are files nginx serves,
 * and requests are read back from its access logs. Site and resolver indexes tie together the
 * folders, logs and certificates, so the naming must agree wherever a path is built.
 */
#include "support/fake_backend.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "support/poll.h"
#include "support/socket_probe.h"

namespace harlix::test {

namespace {

const char* const kEchoModule = "/usr/lib/nginx/modules/ngx_http_echo_module.so";

// A file that cannot be opened reads as an empty string, so a log nginx has not created yet simply
// holds no requests.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces the whole file and closes it before returning, so a program started next reads the
// complete text.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The search goes on after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// nginx's escape=json writes \" \\ \t \n \r and \u00XX; everything else is as sent.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'u':
                if (i + 4 < text.size()) {
                    out += static_cast<char>(std::stoi(text.substr(i + 1, 4), nullptr, 16));
                    i += 4;
                }
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Splits first and unescapes each field afterwards: a tab inside a logged value is still the two
// characters "\t" at this point, so only the separators cut the line. Empty fields are kept, which
// holds the later ones in their places.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(
            unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

std::vector<LoggedRequest> readLog(const std::filesystem::path& path) {
    std::vector<LoggedRequest> requests;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        std::vector<std::string> f = splitTabs(line);
        // Pads a short line with empty fields so the indexes below are valid. Their order is that
        // of log_format in config(); change both together.
        f.resize(12);
        LoggedRequest r;
        r.serverName = f[0];
        r.method = f[1];
        r.uri = f[2];
        r.status = std::atoi(f[3].c_str());
        r.alpn = f[4];
        r.connection = f[5];
        r.deviceId = f[6];
        r.authorization = f[7];
        r.pairToken = f[8];
        r.userAgent = f[9];
        r.accept = f[10];
        r.body = f[11];
        requests.push_back(std::move(r));
    }
    return requests;
}

// Close-on-exec keeps the namespace handles out of the programs the test starts. A failure gives
// -1, which enter() checks.
int openNamespace(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) text += a + " ";
    return text;
}

}  // namespace

// The order matters: enter() needs the namespace's name, and nginx must be started after it, since
// a child program inherits the namespaces of the thread that starts it. The result of start()
// needs no check here because it has set error_ by then, and ok() looks only at that.
FakeBackend::FakeBackend(Options options) : options_(std::move(options)) {
    ns_ = std::make_unique<NetNamespace>("backend");
    if (!ns_->ok()) {
        error_ = ns_->error();
        return;
    }
    if (!makeCa()) return;
    if (!enter()) return;
    start();
}

// Also runs after a construction that stopped halfway, so leave() undoes only what was done. The
// thread goes back before the namespace object is dropped, and the name is needed for the folder
// under /etc/netns until then.
FakeBackend::~FakeBackend() {
    nginx_.stop();
    leave();
    if (ns_) std::filesystem::remove_all("/etc/netns/" + ns_->name());
    ns_.reset();
}

std::filesystem::path FakeBackend::siteRoot(std::size_t site) const {
    return root() / ("site" + std::to_string(site));
}

void FakeBackend::put(const std::string& relative, const std::string& content) const {
    writeFile(root() / relative, content);
}

std::string FakeBackend::origin(std::size_t site) const {
    const Site& s = options_.sites.at(site);
    const std::string host = s.certNames.empty() ? s.address : s.certNames.front();
    const int standard = s.tls ? 443 : 80;
    return std::string(s.tls ? "https://" : "http://") + host +
           (s.port == standard ? std::string() : ":" + std::to_string(s.port));
}

// Reads the whole log anew on each call. The file name must match the access_log line config()
// writes for the site.
std::vector<LoggedRequest> FakeBackend::requests(std::size_t site) const {
    return readLog(dir_.path() / ("site" + std::to_string(site) + ".log"));
}

std::string FakeBackend::echoSeconds(int ms) {
    // Adding 1000 and dropping the first digit keeps leading zeros: for 2050 ms, 1050 gives "050",
    // trimmed to "05", so the result is "2.05". For 2000 ms nothing is left of the fraction and
    // the result is "2". The time must not be negative.
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return std::to_string(ms / 1000) + (fraction.empty() ? "" : "." + fraction);
}

// The position in this list is the resolver index used for dohUp, dohDelayMs, the answer folders
// and the logs. Those arrays and the loops elsewhere are fixed at four, so the length cannot
// change alone.
std::vector<std::string> FakeBackend::dohAddresses() {
    return {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14"};
}

// nginx picks the file by the query's "name" parameter, so host must be spelled as the client
// sends it. The file is looked up at each request, so a change works without a restart. Removing
// an answer that is not there is no error.
void FakeBackend::setDohAnswer(std::size_t resolver, const std::string& host, const std::string& json) const {
    const auto path = root() / ("doh" + std::to_string(resolver)) / (host + ".json");
    if (json.empty())
        std::filesystem::remove(path);
    else
        writeFile(path, json);
}

// An empty address list still writes an answer file, with status 0 and no records. That differs
// from an empty text in setDohAnswer, which leads to a 404.
void FakeBackend::setDohAddresses(const std::string& host, const std::vector<std::string>& addresses) const {
    std::string answers;
    for (const auto& a : addresses)
        answers += std::string(answers.empty() ? "" : ",") + R"({"name":")" + host +
                   R"(.","type":1,"TTL":60,"data":")" + a + R"("})";
    const std::string json = R"({"Status":0,"Answer":[)" + answers + "]}";
    for (std::size_t i = 0; i < 4; ++i) setDohAnswer(i, host, json);
}

std::vector<LoggedRequest> FakeBackend::dohRequests(std::size_t resolver) const {
    return readLog(dir_.path() / ("doh" + std::to_string(resolver) + ".log"));
}

// Must be called from the thread that is inside the namespace, as nft acts on the network of
// whoever starts it. The rule sits on the output hook, so it catches packets on their way out,
// loopback ones included. The address must be IPv4, for the table is of the "ip" family. A failure
// also sets error_, so ok() turns false from then on.
bool FakeBackend::dropPacketsTo(const std::string& address) {
    // A table per rule, so each call stands alone.
    const std::string table = "hxdrop" + std::to_string(dropTables_++);
    const std::string script = "table ip " + table +
                               " {\n  chain out {\n    type filter hook output priority 0;\n" +
                               "    ip daddr " + address + " drop\n  }\n}\n";
    const RunResult r = runProgram({"nft", "-f", "-"}, script);
    if (r.code == 0) return true;
    error_ = "nft: " + r.errors;
    return false;
}

// The label names the files, the subject and, through its hash, the serial number. Using a label
// twice therefore overwrites the first certificate; "doh" and "site0", "site1" and so on are taken
// by makeCa().
FakeBackend::Certificate FakeBackend::issue(const std::string& label, const std::vector<std::string>& names,
                                            const std::vector<std::string>& addresses) const {
    const auto dir = dir_.path() / "certs";
    std::filesystem::create_directories(dir);
    Certificate c{dir / (label + ".pem"), dir / (label + "-key.pem")};
    const auto csr = dir / (label + ".csr");
    const auto ext = dir / (label + ".ext");
    std::string san;
    for (const auto& n : names) san += (san.empty() ? "DNS:" : ",DNS:") + n;
    for (const auto& a : addresses) san += (san.empty() ? "IP:" : ",IP:") + a;
    writeFile(ext, "subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    const std::vector<std::string> request = {
        "openssl", "req",       "-newkey", "ec",           "-pkeyopt", "ec_paramgen_curve:prime256v1",
        "-nodes",  "-sha256",   "-subj",   "/CN=" + label, "-keyout",  c.key.string(),
        "-out",    csr.string()};
    const std::vector<std::string> sign = {"openssl",
                                           "x509",
                                           "-req",
                                           "-in",
                                           csr.string(),
                                           "-CA",
                                           caFile().string(),
                                           "-CAkey",
                                           (dir_.path() / "ca-key.pem").string(),
                                           "-set_serial",
                                           std::to_string(std::hash<std::string>{}(label)&0x7fffffff),
                                           "-sha256",
                                           "-days",
                                           "2",
                                           "-out",
                                           c.cert.string(),
                                           "-extfile",
                                           ext.string()};
    // The order is needed: the second command signs the request file the first one writes, and is
    // skipped when the first fails.
    if (runProgram(request).code != 0 || runProgram(sign).code != 0) return {};
    // nginx wants the chain in one file: the leaf, then the CA.
    writeFile(c.cert, readFile(c.cert) + readFile(caFile()));
    return c;
}

// The CA's key and certificate must exist before the first issue(), which signs with them.
bool FakeBackend::makeCa() {
    const std::vector<std::string> ca = {"openssl",
                                         "req",
                                         "-x509",
                                         "-newkey",
                                         "ec",
                                         "-pkeyopt",
                                         "ec_paramgen_curve:prime256v1",
                                         "-nodes",
                                         "-sha256",
                                         "-days",
                                         "2",
                                         "-subj",
                                         "/CN=Harlix Fake Backend CA",
                                         "-keyout",
                                         (dir_.path() / "ca-key.pem").string(),
                                         "-out",
                                         caFile().string(),
                                         "-addext",
                                         "basicConstraints=critical,CA:TRUE",
                                         "-addext",
                                         "keyUsage=critical,keyCertSign,cRLSign"};
    if (const RunResult r = runProgram(ca); r.code != 0) {
        error_ = "openssl could not make the test CA: " + r.errors;
        return false;
    }
    dohCert_ = issue("doh", {}, dohAddresses());
    for (std::size_t i = 0; i < options_.sites.size(); ++i) {
        // Each site gets an entry, an empty one without TLS, so that siteCerts_[i] belongs to
        // sites[i] in config(). A site with names gets no address in its certificate, so a client
        // that connects by bare address fails the check of the host.
        const Site& s = options_.sites[i];
        siteCerts_.push_back(s.tls ? issue("site" + std::to_string(i), s.certNames,
                                           s.certNames.empty() ? std::vector<std::string>{s.address}
                                                               : std::vector<std::string>{})
                                   : Certificate{});
        // Empty paths mean failure only for a TLS site; a plain one has them by design.
        if (s.tls && siteCerts_.back().cert.empty()) {
            error_ = "openssl could not issue the certificate of site " + std::to_string(i);
            return false;
        }
    }
    if (dohCert_.cert.empty()) {
        error_ = "openssl could not issue the DNS-over-HTTPS certificate";
        return false;
    }
    return true;
}

// What "ip netns exec" does, for this thread alone: a mount namespace of its own in which the
// namespace's resolv.conf lies over the system's, then the network namespace.
bool FakeBackend::enter() {
    const std::filesystem::path etc = "/etc/netns/" + ns_->name();
    // Port 53 of this loopback address is closed inside: every ordinary look-up fails at once.
    writeFile(etc / "resolv.conf", "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n");
    // Taken before anything changes, as these handles are the way back for leave(). Namespaces
    // belong to threads, hence thread-self and not self.
    savedNet_ = openNamespace("/proc/thread-self/ns/net");
    savedMount_ = openNamespace("/proc/thread-self/ns/mnt");
    const int target = openNamespace("/run/netns/" + ns_->name());
    // Only target is closed here; the saved handles are members, and leave() closes them when the
    // object goes.
    if (savedNet_ < 0 || savedMount_ < 0 || target < 0) {
        error_ = "cannot open the namespaces";
        if (target >= 0) ::close(target);
        return false;
    }
    // Each step runs only if the one before worked. Making the mounts slaves comes before the bind
    // mount below: on a system where "/" is shared, that mount would otherwise spread out and
    // replace resolv.conf for everyone.
    const bool mountsOwn = ::unshare(CLONE_NEWNS) == 0;
    const bool slave = mountsOwn && ::mount("none", "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0;
    const bool joined = slave && ::setns(target, CLONE_NEWNET) == 0;
    ::close(target);
    // Set as soon as the mount namespace is new, even if a later step failed, so that leave()
    // takes the thread back from a half-finished entry too.
    entered_ = mountsOwn;
    if (!joined ||
        ::mount((etc / "resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        error_ = std::string("cannot enter the network namespace: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Can be called at any stage and more than once: entered_ and the -1 handles make a repeat do
// nothing.
void FakeBackend::leave() {
    if (entered_) {
        // Entering a mount namespace moves to its root: keep the folder the test is in.
        const int cwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::setns(savedNet_, CLONE_NEWNET);
        ::unshare(CLONE_FS);  // threads started inside share this one's root and folder; setns refuses that
        ::setns(savedMount_, CLONE_NEWNS);
        if (cwd >= 0) {
            // If the folder cannot be restored, the thread stays at the root of its mount
            // namespace and the clean-up goes on.
            if (::fchdir(cwd) != 0) {
            }
            ::close(cwd);
        }
        entered_ = false;
    }
    if (savedNet_ >= 0) ::close(savedNet_);
    if (savedMount_ >= 0) ::close(savedMount_);
    savedNet_ = savedMount_ = -1;
}

std::string FakeBackend::config() const {
    const std::string dir = dir_.path().string();
    const std::string www = root().string();
    std::ostringstream c;
    // Loads the module from its file when there is one. Without it, nginx must have the echo
    // directives built in, since each running DNS-over-HTTPS server uses echo_exec.
    if (std::filesystem::exists(kEchoModule)) c << "load_module " << kEchoModule << ";\n";
    // With no daemon and no master, nginx is a single foreground process: the one nginx_ starts is
    // the one that listens, so its exit means the servers are gone.
    c << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      << "pid " << dir << "/nginx.pid;\nerror_log " << dir << "/error.log warn;\n"
      << "events { worker_connections 1024; }\n"
      << "http {\n  default_type application/octet-stream;\n  keepalive_requests 100000;\n"
      << "  log_format harlix escape=json '$ssl_server_name\\t$request_method\\t$request_uri\\t$status\\t"
         "$ssl_alpn_protocol\\t$connection\\t$http_x_device_id\\t$http_authorization\\t$http_x_pair_token\\t"
         "$http_user_agent\\t$http_accept\\t$request_body';\n";
    // Moves nginx's scratch folders into the test's own folder. It makes these itself, but not
    // their parent "tmp", which start() creates.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c << "  " << kind << "_temp_path " << dir << "/tmp/" << kind << ";\n";

    const auto doh = dohAddresses();
    for (std::size_t i = 0; i < doh.size(); ++i) {
        // A server that is down gets no block at all, so nothing listens on its address and
        // connections are refused.
        if (!options_.dohUp[i]) continue;
        const std::string folder = "/doh" + std::to_string(i) + "/";
        c << "  server {\n    listen " << doh[i] << ":443 ssl;\n    root " << www << ";\n"
          << "    ssl_certificate " << dohCert_.cert.string() << ";\n    ssl_certificate_key "
          << dohCert_.key.string() << ";\n    access_log " << dir << "/doh" << i << ".log harlix;\n"
          << "    location = " << (i < 2 ? "/dns-query" : "/resolve") << " {\n";
        if (options_.dohDelayMs[i] > 0)
            c << "      echo_sleep " << echoSeconds(options_.dohDelayMs[i]) << ";\n";
        // Hands the request on to the answer file after any sleep above: "/dns-query?name=a.test"
        // on the first server is served from doh0/a.test.json under root(). The folder is
        // internal, so a client cannot fetch the file by its own path, and it sets the JSON
        // content type.
        c << "      echo_exec " << folder << "$arg_name.json;\n    }\n"
          << "    location " << folder << " { internal; default_type application/dns-json; }\n  }\n";
    }
    for (std::size_t i = 0; i < options_.sites.size(); ++i) {
        const Site& s = options_.sites[i];
        c << "  server {\n    listen " << s.address << ":" << s.port << (s.tls ? " ssl" : "")
          << (s.http2 ? " http2" : "") << ";\n";
        // Sites may share an address and port; nginx then picks by name, and the first one listed
        // takes requests that match none.
        if (!s.certNames.empty()) c << "    server_name " << joined(s.certNames) << ";\n";
        c << "    root " << www << ";\n    access_log " << dir << "/site" << i << ".log harlix;\n";
        if (s.tls)
            c << "    ssl_certificate " << siteCerts_[i].cert.string() << ";\n    ssl_certificate_key "
              << siteCerts_[i].key.string() << ";\n";
        // The test's text goes into the server block as it is, apart from the two placeholders, so
        // a mistake in it keeps nginx from starting.
        std::string directives = replaceAll(s.directives, "@ROOT@", www);
        directives = replaceAll(directives, "@SITE@", siteRoot(i).string());
        c << "    " << directives << "\n  }\n";
    }
    c << "}\n";
    return c.str();
}

std::string FakeBackend::logText() const { return readFile(dir_.path() / "error.log"); }

// The folders and the configuration must be in place before nginx runs, and the certificates it
// names were made earlier by makeCa(). Success means that each expected port has accepted a
// connection, so a test can send requests at once.
bool FakeBackend::start() {
    std::filesystem::create_directories(dir_.path() / "tmp");
    std::filesystem::create_directories(root());
    for (std::size_t i = 0; i < options_.sites.size(); ++i) std::filesystem::create_directories(siteRoot(i));
    for (std::size_t i = 0; i < 4; ++i)
        std::filesystem::create_directories(root() / ("doh" + std::to_string(i)));
    const auto conf = dir_.path() / "nginx.conf";
    writeFile(conf, config());
    const std::string err = (dir_.path() / "error.log").string();
    // The -e option sets the error log before the configuration is read, so a complaint about the
    // configuration itself also lands in the file logText() reads.
    if (!nginx_.start({"nginx", "-p", dir_.path().string() + "/", "-c", conf.string(), "-e", err},
                      (dir_.path() / "nginx.out").string())) {
        error_ = "nginx could not be started";
        return false;
    }
    std::vector<std::pair<std::string, int>> listens;
    const auto doh = dohAddresses();
    for (std::size_t i = 0; i < doh.size(); ++i)
        if (options_.dohUp[i]) listens.emplace_back(doh[i], 443);
    // Sites that share an address and port need only one probe.
    std::set<std::pair<std::string, int>> seen;
    for (const Site& s : options_.sites)
        if (seen.insert({s.address, s.port}).second) listens.emplace_back(s.address, s.port);
    for (const auto& [address, port] : listens) {
        // Plain copies, because before C++20 a lambda cannot capture structured bindings.
        const std::string a = address;
        const int p = port;
        // The wait also ends when nginx exits, so a bad configuration fails at once and not after
        // ten seconds. The second exited() check is what tells that case from a port that answers.
        if (!pollUntil([&] { return nginx_.exited() || tcpPortAnswers(a, p); }, std::chrono::seconds(10)) ||
            nginx_.exited()) {
            error_ = "nginx did not listen on " + a + ":" + std::to_string(p) + ": " + logText();
            return false;
        }
    }
    return true;
}

}  // namespace harlix::test
