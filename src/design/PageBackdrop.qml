import QtQuick
import Harlix.Design

// The opaque app background a page transition fades in under the page it brings.
AuroraBackground {
    dark: TolmarTokens.active === TolmarTokens.Dark
    simple: TolmarTokens.simpleTheme
}
