/*
 * Holds the release notes as constant tables and hands them out as one span. Each release has an
 * array of notes, and kWhatsNew pairs it with its version string; WhatsNew walks that list to
 * collect lines. Nothing is copied or allocated: the arrays and literals live as long as the
 * program, so the spans and pointers stay valid. A new release needs its array above kWhatsNew and
 * an entry at the front of it, since lines are shown in table order.
 */
#include "features/announcement/whats_new.h"

namespace harlix {

namespace {

// English and Persian written out; the other places repeat the English text.
constexpr WhatsNewTexts two(const char* en, const char* fa) { return {en, fa, en, en, en, en}; }

using On = WhatsNewOn;

// The Persian texts stay whole: the formatter counts their bytes as columns and keeps cutting them.
// clang-format off

constexpr WhatsNewNote k145[] = {
    {On::all, two("A new home screen: one connect button, and the best-server choice on top of every list.",
                  "صفحهٔ اصلی تازه: یک دکمهٔ اتصال، و انتخاب بهترین سرور بالای هر فهرست.")},
    {On::all,
     two("The best-server choice shows the server it picked and leaves a server that stops passing traffic.",
         "انتخاب بهترین سرور، سرور انتخاب‌شده را نشان می‌دهد و سروری را که دیگر ترافیک رد نمی‌کند رها می‌کند.")},
    {On::all, two("Steadier connections on unstable mobile networks.",
                  "اتصال پایدارتر روی شبکه‌های همراه ناپایدار.")},
    {On::all,
     two("Stricter and more accurate pings; slow servers are marked.",
         "پینگ سخت‌گیرانه‌تر و دقیق‌تر؛ سرورهای کند علامت می‌خورند.")},
    {On::all,
     two("A list refresh pings once, and the list stays still while it does.",
         "تازه‌سازی فهرست فقط یک بار پینگ می‌گیرد و فهرست در این میان جابه‌جا نمی‌شود."),
     two("Refreshing a list pings each server once and keeps the list in place.",
         "تازه‌سازی فهرست هر سرور را یک بار پینگ می‌کند و فهرست سر جایش می‌ماند.")},
    {On::windows, two("Quitting from the tray no longer hangs, and the close button ends the app when you are not connected.",
                      "خروج از سینی سیستم دیگر گیر نمی‌کند و دکمهٔ بستن، وقتی وصل نیستید، برنامه را می‌بندد.")},
};

// The audience windows is not filtered out: whatsNewLines drops android alone, so this line
// appears wherever this code runs. An update from 1.4.2 to 1.4.3 shows a sheet with this single
// line, in English for every language but Persian, since two() repeats the English text.
constexpr WhatsNewNote k143[] = {
    {On::windows,
     two("In whole-system mode DNS no longer leaks outside the tunnel.",
         "در حالت کل سیستم، DNS دیگر بیرون از تونل نشت نمی‌کند.")},
};

constexpr WhatsNewNote k142[] = {
    {On::windows, two("Subscriptions and settings are no longer lost at start.",
                      "اشتراک‌ها و تنظیمات دیگر هنگام شروع از دست نمی‌روند.")},
    {On::windows, two("The tunnel service repairs itself and tries again.",
                      "سرویس تونل خودش را تعمیر می‌کند و دوباره تلاش می‌کند.")},
    {On::windows, two("One click on another server switches to it.",
                      "یک کلیک روی سرور دیگر، به آن سرور می‌رود.")},
    {On::desktop,
     two("Choosing a server no longer turns on multi-selection.",
         "انتخاب یک سرور دیگر انتخاب چندتایی را روشن نمی‌کند.")},
    {On::desktop, two("Both connection modes apply at once.",
                      "هر دو حالت اتصال بی‌درنگ اعمال می‌شوند.")},
    {On::desktop, two("The taskbar shows the app's own icon.",
                      "نوار وظیفه نماد خود برنامه را نشان می‌دهد.")},
};

// Eleven notes, of which ten are shown: the last one is for android. Where an entry has a second
// two(), it fills `apple`, which whatsNewLines does not read, so changing that wording leaves the
// sheet as it is. An update from 1.4.0 to 1.4.5 gives 6 + 1 + 6 + 10 = 23 lines.
constexpr WhatsNewNote k141[] = {
    {On::all,
     two("A new bottom bar (connect, speed, settings), with single configurations as a tab of their own.",
         "نوار پایینی تازه (اتصال، سرعت، تنظیمات)، با کانفیگ‌های تکی در زبانهٔ خودشان.")},
    {On::all,
     two("One row for add, auto connect and update.",
         "یک ردیف برای افزودن، اتصال خودکار و به‌روزرسانی.")},
    {On::all,
     two("Auto connect tests all servers first.",
         "اتصال خودکار اول همهٔ سرورها را آزمایش می‌کند."),
     two("Auto connect checks every server before it picks one.",
         "اتصال خودکار پیش از انتخاب، همهٔ سرورها را بررسی می‌کند.")},
    {On::all,
     two("Cancel stops an update, and pings start as soon as the app opens.",
         "لغو، به‌روزرسانی را متوقف می‌کند و پینگ‌ها با باز شدن برنامه شروع می‌شوند.")},
    {On::all, two("A server that is slow on a real download keeps its ping, with a warning mark.",
                  "سروری که در دانلود واقعی کند است پینگش را نگه می‌دارد، با یک علامت هشدار.")},
    {On::all,
     two("A subscription's web page opens from its card.",
         "صفحهٔ وب هر اشتراک از کارت آن باز می‌شود."),
     two("Tap a subscription's card to open its web page.",
         "برای باز کردن صفحهٔ وب اشتراک، روی کارت آن بزنید.")},
    {On::all, two("Information lines no longer look like servers.",
                  "خط‌های اطلاعاتی دیگر شبیه سرور نیستند.")},
    {On::all,
     two("Ended subscriptions not used for 30 days are removed by themselves.",
         "اشتراک‌های تمام‌شده‌ای که ۳۰ روز استفاده نشده‌اند خودبه‌خود حذف می‌شوند."),
     two("Expired subscriptions you have not used for 30 days are cleaned up for you.",
         "اشتراک‌های منقضی که ۳۰ روز از آن‌ها استفاده نکرده‌اید خودکار پاک می‌شوند.")},
    {On::all,
     two("Full names in the tabs, and a clearer update screen.",
         "نام‌های کامل در زبانه‌ها و صفحهٔ به‌روزرسانی روشن‌تر."),
     two("Tabs show full names, and the update screen is clearer.",
         "زبانه‌ها نام کامل را نشان می‌دهند و صفحهٔ به‌روزرسانی روشن‌تر است.")},
    {On::desktopOvpn, two("Country flags on Windows and Linux.", "پرچم کشورها در ویندوز و لینوکس.")},
    {On::android, two("A steadier Android notification.", "اعلان پایدارتر در اندروید.")},
};

// All six languages are written out here instead of through two(), so the order of the strings
// matters: fa is index 1, ru 2, zh 3, de 4 and es 5, as _pick counts them. A string left out would
// not stop the build, because the missing last elements of the array become null pointers. The
// OpenVPN note stands twice, for android and for desktopOvpn; the first is dropped, so it shows
// once and the release gives nine of its ten notes.
constexpr WhatsNewNote k140[] = {
    {On::all,
     {"A new speed tab.", "زبانهٔ تازهٔ سرعت.", "Новая вкладка скорости.", "新的测速标签页。",
      "Ein neuer Tab für den Geschwindigkeitstest.", "Una nueva pestaña de velocidad."}},
    {On::all,
     {"Actions on a subscription tab by a long press.", "کارهای زبانهٔ اشتراک با لمس طولانی.",
      "Действия для вкладки подписки долгим нажатием.", "长按订阅标签页即可操作。",
      "Aktionen für einen Abo-Tab durch langes Drücken.",
      "Acciones en una pestaña de suscripción con una pulsación larga."}},
    {On::all,
     {"A new dark violet theme.", "پوستهٔ تازهٔ بنفش تیره.", "Новая тёмно-фиолетовая тема.", "新的深紫色主题。",
      "Ein neues dunkelviolettes Design.", "Un nuevo tema violeta oscuro."}},
    {On::all,
     {"A glass bottom bar.", "نوار پایینی شیشه‌ای.", "Стеклянная нижняя панель.",
      "玻璃质感的底部栏。", "Eine gläserne Leiste unten.", "Una barra inferior de cristal."}},
    {On::all,
     {"Protocol icons beside each server.", "نماد پروتکل کنار هر سرور.",
      "Значки протоколов рядом с каждым сервером.", "每个服务器旁显示协议图标。",
      "Protokollsymbole neben jedem Server.", "Iconos de protocolo junto a cada servidor."}},
    {On::all,
     {"Smoother animations.", "پویانمایی‌های نرم‌تر.", "Более плавные анимации.",
      "更流畅的动画。", "Flüssigere Animationen.", "Animaciones más fluidas."}},
    {On::all,
     {"Core versions in the settings.", "نسخهٔ هسته‌ها در تنظیمات.",
      "Версии ядер в настройках.", "在设置中查看核心版本。", "Kernversionen in den Einstellungen.",
      "Versiones de los núcleos en los ajustes."}},
    {On::android,
     {"An updated OpenVPN core.", "هستهٔ OpenVPN به‌روز شد.", "Обновлённое ядро OpenVPN.",
      "更新了 OpenVPN 核心。", "Ein aktualisierter OpenVPN-Kern.", "Un núcleo OpenVPN actualizado."}},
    {On::desktopOvpn,
     {"An updated OpenVPN core.", "هستهٔ OpenVPN به‌روز شد.", "Обновлённое ядро OpenVPN.",
      "更新了 OpenVPN 核心。", "Ein aktualisierter OpenVPN-Kern.", "Un núcleo OpenVPN actualizado."}},
    {On::desktop,
     {"A new desktop icon.", "نماد تازهٔ میزکار.", "Новый значок на рабочем столе.", "新的桌面图标。",
      "Ein neues Desktopsymbol.", "Un nuevo icono de escritorio."}},
};

constexpr WhatsNewNote k139[] = {
    {On::all, two("Automatic mode shows the server in use.",
                  "حالت خودکار سرور در حال استفاده را نشان می‌دهد.")},
    {On::all, two("An updated OpenVPN core.", "هستهٔ OpenVPN به‌روز شد.")},
    {On::all, two("On Windows, a retry without IPv6 when IPv6 is off.",
                  "در ویندوز، وقتی IPv6 خاموش است، تلاش دوباره بدون IPv6.")},
    {On::all, two("DNS pings fixed on Windows.", "پینگ DNS در ویندوز درست شد.")},
    {On::all, two("The OpenVPN notification's buttons in a better order.",
                  "ترتیب بهتر دکمه‌های اعلان OpenVPN.")},
    {On::all,
     two("Core versions on the about screen.", "نسخهٔ هسته‌ها در صفحهٔ درباره.")},
};

// clang-format on

constexpr WhatsNewRelease kWhatsNew[] = {
    {"1.4.5", k145}, {"1.4.3", k143}, {"1.4.2", k142}, {"1.4.1", k141}, {"1.4.0", k140}, {"1.3.9", k139},
};

}  // namespace

// Each version must be listed once: linesSince visits every entry and whatsNewLines gathers all
// entries with that version, so a version entered twice would show each of its notes twice.
std::span<const WhatsNewRelease> whatsNewTable() { return kWhatsNew; }

}  // namespace harlix
