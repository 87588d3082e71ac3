/*
 * Holds the selector's texts as one table row per text, with one column per language, and resolves
 * a locale to a column. The of() functions pick the column once, and each getter then reads its
 * own row at that index. The column order here must match kLanguages, because the index is the
 * sole link between them.
 */
#include "features/vpn/proxy_mode/proxy_strings.h"

#include <array>

namespace harlix {

namespace {

using Row = std::array<const char*, 6>;

// Columns: en, fa, ru, zh, de, es. The Persian joins are zero-width non-joiners (U+200C).
constexpr Row kTitle{"Connection mode", "نحوه اتصال",     "Режим подключения",
                     "连接方式",        "Verbindungsart", "Modo de conexión"};
constexpr Row kTunTitle{"Whole system (TUN)", "کل سیستم (TUN)",      "Вся система (TUN)",
                        "整个系统 (TUN)",     "Ganzes System (TUN)", "Todo el sistema (TUN)"};
constexpr Row kTunSub{
    "Every app and game goes through the VPN.",  "همه برنامه\u200cها و بازی\u200cها از VPN رد می\u200cشن.",
    "Все приложения и игры идут через VPN.",     "所有应用和游戏都走 VPN。",
    "Alle Apps und Spiele laufen über das VPN.", "Todas las apps y juegos pasan por la VPN."};
constexpr Row kProxyTitle{"Proxy only", "فقط پروکسی", "Только прокси", "仅代理", "Nur Proxy", "Solo proxy"};
constexpr Row kProxySub{
    "Browsers and apps that follow the system proxy. No admin needed.",
    "مرورگر و برنامه\u200cهایی که پروکسی سیستم رو می\u200cخونن؛ دسترسی ادمین نمی\u200cخواد.",
    "Браузеры и приложения, которые используют системный прокси. Без прав администратора.",
    "浏览器和使用系统代理的应用。无需管理员权限。",
    "Browser und Apps, die den System-Proxy nutzen. Ohne Adminrechte.",
    "Navegadores y apps que usan el proxy del sistema. Sin permisos de administrador."};
constexpr Row kAddress{"Proxy address", "آدرس پروکسی",   "Адрес прокси",
                       "代理地址",      "Proxy-Adresse", "Dirección del proxy"};
constexpr Row kCopy{"Copy", "کپی", "Копировать", "复制", "Kopieren", "Copiar"};
constexpr Row kCopied{"Copied", "کپی شد", "Скопировано", "已复制", "Kopiert", "Copiado"};
// modeRows shows this note or the next one, depending on whether the system proxy was set.
constexpr Row kSysOn{"System proxy is on. It goes back to how it was when you disconnect.",
                     "پروکسی سیستم روشن شد و با قطع اتصال به حالت قبل برمی\u200cگرده.",
                     "Системный прокси включён. После отключения всё вернётся как было.",
                     "系统代理已开启，断开后会恢复原来的设置。",
                     "System-Proxy ist an. Beim Trennen wird alles wiederhergestellt.",
                     "El proxy del sistema está activo. Al desconectar vuelve a como estaba."};
constexpr Row kSysOff{
    "Couldn't set the system proxy. Enter this address in your app (HTTP or SOCKS5).",
    "پروکسی سیستم تنظیم نشد؛ این آدرس رو دستی تو برنامه\u200cت بزن (HTTP یا SOCKS5).",
    "Не удалось задать системный прокси. Укажите этот адрес в приложении (HTTP или SOCKS5).",
    "无法设置系统代理。请在应用中手动填写此地址 (HTTP 或 SOCKS5)。",
    "System-Proxy konnte nicht gesetzt werden. Trag diese Adresse in deiner App ein (HTTP oder SOCKS5).",
    "No se pudo configurar el proxy del sistema. Pon esta dirección en tu app (HTTP o SOCKS5)."};

// The index is not checked here; the ProxyStrings constructor keeps it within 0 to 5. A row with
// too few texts would still compile, because std::array fills the rest with null pointers, and
// fromUtf8 turns those into an empty string. The bytes are decoded as UTF-8, so the literals must
// be compiled in that encoding.
QString pick(const Row& row, int lang) { return QString::fromUtf8(row[static_cast<std::size_t>(lang)]); }

}  // namespace

// Only the language counts, not the territory: "de_AT" gives the code "de", which matches index 4,
// so kCopy reads "Kopieren".
ProxyStrings ProxyStrings::of(const QLocale& locale) {
    // QLocale already maps the deprecated codes (iw, in, ji, ...) to their current languages.
    const QString code = QLocale::languageToCode(locale.language());
    // The bound 6 also stands in the Row type and in the constructor's range test, so a new
    // language has to change all of these together with kLanguages.
    for (int i = 0; i < 6; ++i)
        if (code == QLatin1String(kLanguages[i])) return ProxyStrings(i);
    // A name QLocale cannot interpret becomes the C locale, which matches none of the codes and so
    // ends here as well.
    return ProxyStrings(0);
}

ProxyStrings ProxyStrings::of(const QString& localeName) { return of(QLocale(localeName)); }

QString ProxyStrings::title() const { return pick(kTitle, lang_); }
QString ProxyStrings::tunTitle() const { return pick(kTunTitle, lang_); }
QString ProxyStrings::tunSub() const { return pick(kTunSub, lang_); }
QString ProxyStrings::proxyTitle() const { return pick(kProxyTitle, lang_); }
QString ProxyStrings::proxySub() const { return pick(kProxySub, lang_); }
QString ProxyStrings::address() const { return pick(kAddress, lang_); }
QString ProxyStrings::copy() const { return pick(kCopy, lang_); }
QString ProxyStrings::copied() const { return pick(kCopied, lang_); }
QString ProxyStrings::sysOn() const { return pick(kSysOn, lang_); }
QString ProxyStrings::sysOff() const { return pick(kSysOff, lang_); }

}  // namespace harlix
