#!/usr/bin/env bash
# Builds the parser fuzz targets with libFuzzer, ASan and UBSan and runs each for SECONDS
# (default 120). Crash inputs land in $build/artifacts/; the grown corpus is kept in
# $build/corpus/ between runs. The build folder is build-fuzz unless HARLIX_FUZZ_BUILD names one.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#   targets: config_parser_fuzz subscription_fuzz openvpn_profile_fuzz dns_address_fuzz
#            config_documents_fuzz config_editor_fuzz config_editor_json_fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh fuzz

seconds=${1:-120}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(config_parser_fuzz subscription_fuzz openvpn_profile_fuzz dns_address_fuzz
    config_documents_fuzz config_editor_fuzz config_editor_json_fuzz)
build=${HARLIX_FUZZ_BUILD:-build-fuzz}
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHARLIX_FUZZ=ON -DHARLIX_SANITIZE=ON -DHARLIX_APP=OFF -DBUILD_TESTING=OFF
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

b64() { printf '%s' "$1" | base64 -w0; }
b64url() { printf '%s' "$1" | base64 -w0 | tr '+/' '-_' | tr -d '='; }

# Seeds: one of every input form the dispatch knows, and bodies built from them.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
seed() { printf '%s' "$2" >"$seeds/$1"; }
ovpn=$'client\ndev tun\nproto udp\nremote 203.0.113.70 1194\n<ca>\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n</ca>\n'
ini=$'[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hdF6+pS2Z5cmtWJHI=\nAddress = 10.0.0.2/32, fd00::2/128\nDNS = 1.1.1.1\nJc = 4\nH1 = 1\n\n[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nReserved = 1,2,3\nEndpoint = [2001:db8::1]:51820\n'
vmess_json='{"v":"2","ps":"VM","add":"198.51.100.7","port":"443","id":"a3482e88-686a-4a58-8126-99c9df64b7bf","aid":0,"net":"xhttp","type":"none","host":"cdn.example.com","path":"/x","tls":"tls","extra":{"xPaddingBytes":"100-1000","headers":{"a":"b"}},"ech":"cdn.example.com+https://dns.example/dns-query"}'
seed vless 'vless://b831381d-6324-4d53-ad4f-8cda48b30811@vpn.example.com:443?encryption=none&security=reality&sni=www.example.org&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6ba8&spx=%2F&type=xhttp&mode=auto&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%7D#DE%20Frankfurt'
seed vmess "vmess://$(b64 "$vmess_json")"
seed trojan 'trojan://p%40ss@[2001:db8::9]:443?security=tls&sni=t.example.com&type=grpc&serviceName=x&alpn=h2,h3#Trojan'
seed ss "ss://$(b64url 'chacha20-ietf-poly1305:secret')@198.51.100.20:8388/?plugin=obfs-local%3Bobfs%3Dhttp%3Bobfs-host%3Dexample.com#SS"
seed ss_legacy "ss://$(b64 'aes-256-gcm:pw@198.51.100.21:8388')#Legacy"
seed wg 'wireguard://yAnz5TF%2BlXXJte14tji3zlMNq%2BhdF6%2BpS2Z5cmtWJHI%3D@203.0.113.50:51820?publickey=xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg%3D&address=10.0.0.2%2F32&reserved=1,,2&mtu=1280&dns=1.1.1.1,dns.example,2606:4700::1111&Jc=4&S_1=10#WG'
seed hy2 'hy2://letmein@hy.example.com:20000-20010,30000?sni=hy.example.com&obfs=salamander&obfs-password=x&mport=40000-40010&hopInterval=30&upmbps=50#HY2'
seed hy1 'hysteria://hy1.example.com:36712?protocol=udp&auth=secret&peer=hy1.example.com&upmbps=50&downmbps=100&obfs=xplus&obfsParam=k#H1'
seed tuic 'tuic://3f0c5f9e-8f43-4d0e-a7c6-1c1b6c0a7c11:pw@tuic.example.com:443?congestion_control=bbr&alpn=h3&heartbeat=10&reduce_rtt=1#TUIC'
seed anytls 'anytls://pw@any.example.com:443?sni=any.example.com&fp=chrome&insecure=1#A'
seed socks "socks5://$(b64url 'user:pass')@[2001:db8::30]:1080#S"
seed ssh "ssh://root:pw:$(b64 $'-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n-----END OPENSSH PRIVATE KEY-----\n')@198.51.100.40:22?hk=ssh-ed25519%20AAAA,x&pkp=p#SSH"
seed http 'https://user:pass@proxy.example.com:443/?sni=proxy.example.com&alpn=h2&fp=chrome#Office'
seed ssd "ssd://$(b64 '{"airport":"Air","port":8388,"encryption":"aes-256-gcm","password":"pw","servers":[{"server":"198.51.100.60","remarks":"One","plugin":"obfs-local","plugin_options":"obfs=tls"},{"server":"2001:db8::61","port":"0"}]}')"
seed ovpn_link "ovpn://$(b64url "$ovpn")#Office"
seed ovpn_text "$ovpn"
seed dnst "dnst://t.example.com/dnstt/socks?pubkey=0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef&resolvers=1.1.1.1:53,[2001:db8::53]:53&user=u&password=p#Tunnel"
seed dnst_json "dnst://$(b64url '{"tag":"T","transport":{"type":"dnstt","domain":"t.example.com","pubkey":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","resolvers":["1.1.1.1"]},"backend":{"type":"shadowsocks","password":"p","method":"aes-128-gcm"}}')"
seed dns 'dns://[2001:db8::53]:5353?type=https&path=%2Fdns-query#DoH'
seed ini "$ini"
seed json_singbox '{"outbounds":[{"type":"vless","tag":"a","server":"198.51.100.91","server_port":443,"detour":"b"},{"type":"socks","tag":"b","server":"198.51.100.92","server_port":1080,"detour":"c"},{"type":"direct","tag":"c"}]}'
seed json_xray '{"remarks":"X","outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"198.51.100.93","port":443,"users":[{"id":"u","flow":"xtls-rprx-vision"}]}]},"streamSettings":{"network":"tcp","security":"reality","realitySettings":{"publicKey":"k","shortId":"s","serverName":"x"},"sockopt":{"dialerProxy":"frag"}},"tag":"proxy"},{"protocol":"freedom","tag":"frag","settings":{"fragment":{"packets":"tlshello"}}}]}'
amnezia_doc="{\"description\":\"Home\",\"hostName\":\"203.0.113.81\",\"containers\":[{\"awg\":{\"last_config\":$(printf '%s' "$ini" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read()))')}},{\"openvpn\":{\"last_config\":$(printf '%s' "$ovpn" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read()))')}}]}"
seed amnezia "vpn://$(printf '%s' "$amnezia_doc" | python3 -c 'import sys,zlib,struct,base64; d=sys.stdin.buffer.read(); print(base64.urlsafe_b64encode(struct.pack(">I",len(d))+zlib.compress(d)).decode().rstrip("="))')"
body=$(cat "$seeds"/vless "$seeds"/vmess "$seeds"/trojan "$seeds"/ss "$seeds"/hy2 "$seeds"/amnezia "$seeds"/ssd | sed 's/$/\n/')
seed body_plain "$body"
seed body_b64 "$(b64 "$body")"
seed body_b64_wrapped "$(printf '%s' "$body" | base64 -w 76)"
seed body_json_array "[$(cat "$seeds"/json_singbox),{\"type\":\"http\",\"server\":\"198.51.100.94\",\"server_port\":3128},42]"

status=0
mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
    corpus=$build/corpus/$t
    mkdir -p "$corpus"
    echo "== $t for ${seconds}s"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/bin/$t" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "$corpus" "$seeds" || status=$?
done
exit "$status"
