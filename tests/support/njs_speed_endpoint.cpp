/*
 * Sets up an nginx with the njs and echo modules inside a network namespace, serving small
 * speed-test pages over TLS. The constructor checks the modules, issues a certificate, writes the
 * script and config, starts the program and waits for port 443; a failed step fills error_ and
 * ends the setup. Afterwards requests() parses the access log, whose format config() defines. The
 * namespace is held by reference and must outlive the object.
 */
#include "support/njs_speed_endpoint.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "support/poll.h"
#include "support/socket_probe.h"

namespace harlix::test {

namespace {

// Both are loaded by full path, and the constructor looks for them first, so that a missing
// package gives a plain message and not a config error from nginx.
constexpr const char* kJsModule = "/usr/lib/nginx/modules/ngx_http_js_module.so";
constexpr const char* kEchoModule = "/usr/lib/nginx/modules/ngx_http_echo_module.so";

// Downloads are sent in blocks of one shared string (njs 0.7 throws on r.send of a Buffer).
constexpr const char* kScript = R"js(
var block = 'x'.repeat(65536);

function down(r) {
    var n = parseInt(r.args.bytes, 10);
    if (!(n >= 0)) {
        r.return(400, "bytes?\n");
        return;
    }
    r.status = 200;
    r.headersOut['Content-Type'] = 'application/octet-stream';
    r.headersOut['Content-Length'] = String(n);
    r.sendHeader();
    for (var sent = 0; sent < n; sent += 65536)
        r.send(n - sent >= 65536 ? block : block.substring(0, n - sent));
    r.finish();
}

function up(r) {
    r.return(200, "ok\n");
}

export default {down, up};
)js";

// Gives an empty string for a file that does not exist, so messages and requests() work before
// nginx has written anything.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The port can be fixed because the namespace has its own. The wait probes through ns_.check, as
// the address is reached from inside only, and also stops when the program has exited. That is why
// exited() is asked again afterwards: the wait succeeds in both cases.
NjsSpeedEndpoint::NjsSpeedEndpoint(const NetNamespace& ns, Options options)
    : ns_(ns), options_(std::move(options)) {
    // nginx does not start when the parent folders of its temporary paths are missing.
    for (const char* sub : {"tmp", "logs"}) std::filesystem::create_directories(dir_.path() / sub);
    for (const char* module : {kJsModule, kEchoModule})
        if (!std::filesystem::exists(module)) {
            error_ = std::string("nginx's module is not installed: ") + module;
            return;
        }
    if (!issueCertificate()) return;
    std::ofstream(dir_ / "speed.js", std::ios::trunc) << kScript;
    std::ofstream(dir_ / "nginx.conf", std::ios::trunc) << config();
    const std::string prefix = dir_.path().string() + "/";
    if (!program_.start(ns_.inside({"nginx", "-p", prefix, "-c", (dir_ / "nginx.conf").string(), "-e",
                                    (dir_ / "error.log").string()}),
                        (dir_ / "nginx.out").string())) {
        error_ = "cannot start nginx";
        return;
    }
    const std::string address = options_.address;
    const bool up = pollUntil(
        [&] { return program_.exited() || ns_.check([&] { return tcpPortAnswers(address, 443); }); },
        std::chrono::seconds(10), std::chrono::milliseconds(50));
    if (!up || program_.exited())
        error_ = "nginx did not listen on " + address + ":443: " + readFile(dir_ / "error.log") +
                 readFile(dir_ / "nginx.out");
}

// Makes a new key and request, then signs the request with the test CA. The key has no passphrase
// (-nodes), since nginx could not ask for one here.
bool NjsSpeedEndpoint::issueCertificate() {
    std::ostringstream ext;
    ext << "subjectAltName=";
    // Names "a.test" and "b.test" give "subjectAltName=DNS:a.test,DNS:b.test". Clients check these
    // names and not the CN.
    for (std::size_t i = 0; i < options_.certNames.size(); ++i)
        ext << (i ? "," : "") << "DNS:" << options_.certNames[i];
    ext << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    // Given again at signing, because x509 -req does not take extensions over from the request by
    // default.
    std::ofstream(dir_ / "ext.cnf", std::ios::trunc) << ext.str();
    const std::string key = (dir_ / "key.pem").string();
    const std::string csr = (dir_ / "req.csr").string();
    const RunResult request =
        runProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-subj", "/CN=harlix speed test", "-keyout", key, "-out", csr});
    // When the request already failed, its result stands in for the signing, so the message below
    // carries the error of the step that went wrong. The serial is given here, so no serial file
    // is needed beside the CA.
    const RunResult sign =
        request.code != 0
            ? request
            : runProgram({"openssl", "x509", "-req", "-in", csr, "-CA", fixture("tls/ca.pem").string(),
                          "-CAkey", fixture("tls/ca-key.pem").string(), "-set_serial", "7", "-days", "2",
                          "-sha256", "-extfile", (dir_ / "ext.cnf").string(), "-out",
                          (dir_ / "cert.pem").string()});
    if (sign.code != 0) {
        error_ = "openssl could not issue the endpoint's certificate: " + sign.errors;
        return false;
    }
    return true;
}

// Chooses the download handler by pauseAfter. At -1 it is the script's down; at 1000 it is echo's,
// which sends 1000 times "x", flushes and sleeps 30 seconds. Zero also pauses, before any byte of
// the body.
std::string NjsSpeedEndpoint::config() const {
    const std::string dir = dir_.path().string();
    std::ostringstream c;
    c << "load_module " << kJsModule << ";\nload_module " << kEchoModule << ";\n"
      << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      << "pid " << dir << "/nginx.pid;\nerror_log " << dir << "/error.log warn;\n"
      << "events { worker_connections 256; }\n"
      << "http {\n  default_type application/octet-stream;\n"
      << "  js_import speed from " << dir << "/speed.js;\n"
      << "  log_format speed '$request_method $request_uri $status $connection $ssl_server_name "
         "$request_length';\n"
      << "  access_log " << dir << "/access.log speed;\n"
      << "  keepalive_requests 100000;\n  keepalive_timeout 120s;\n";
    // Keeps nginx's temporary files, such as large uploads, in the object's own folder.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c << "  " << kind << "_temp_path " << dir << "/tmp/" << kind << ";\n";
    // njs cannot flush a partial answer: the pausing download is echo's (chunked, no length).
    const std::string down =
        options_.pauseAfter < 0
            ? std::string("js_content speed.down;")
            : "echo_duplicate " + std::to_string(options_.pauseAfter) + " \"x\"; echo_flush; echo_sleep 30;";
    c << "  server {\n    listen " << options_.address << ":443 ssl"
      << (options_.listenOptions.empty() ? "" : " " + options_.listenOptions) << ";\n"
      << "    ssl_certificate " << dir << "/cert.pem;\n    ssl_certificate_key " << dir << "/key.pem;\n"
      << "    location = /cdn-cgi/trace { default_type text/plain; return 200 "
         "\"fl=1\\nh=speed\\nvisit_scheme=https\\n\"; }\n"
      << "    location = /__down { " << down << " }\n"
      << "    location = /__up { client_max_body_size 0; js_content speed.up; }\n"
      << "  }\n}\n";
    return c.str();
}

// Reads the whole log each time, so every call returns all requests logged so far, in log order.
std::vector<NjsSpeedEndpoint::Request> NjsSpeedEndpoint::requests() const {
    std::vector<Request> out;
    std::istringstream in(readFile(dir_ / "access.log"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Request r;
        // Words are taken by position and must stay in the order of log_format in config(). A new
        // field there needs its place here too.
        words >> r.method >> r.uri >> r.status >> r.connection >> r.serverName >> r.bodyBytes;
        // A blank line leaves the method empty and is left out.
        if (!r.method.empty()) out.push_back(r);
    }
    return out;
}

}  // namespace harlix::test
