#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace harlix {

// The well-known folders of the design on Linux. Environment variables the design reads
// (APPDATA, LOCALAPPDATA, ProgramData, ProgramFiles, USERPROFILE) win when set, so tests
// isolate themselves by setting them; otherwise the XDG defaults apply.
class KnownFolders {
public:
    using Lookup = std::function<std::optional<QString>(const char* name)>;

    KnownFolders();  // reads the process environment
    explicit KnownFolders(Lookup env);

    QString roamingAppData() const;  // APPDATA, else $XDG_DATA_HOME or ~/.local/share
    QString localAppData() const;    // LOCALAPPDATA, else $XDG_STATE_HOME or ~/.local/state
    QString temp() const;            // $TMPDIR or /tmp
    QString configHome() const;      // $XDG_CONFIG_HOME or ~/.config (never from APPDATA)
    QString userProfile() const;     // USERPROFILE, else $HOME
    QString programData() const;     // ProgramData/Harlix's parent: $ProgramData, else /var/lib
    QString serviceState() const;    // $ProgramData/Harlix, else /var/lib/harlix
    QString programFiles() const;    // $ProgramFiles, else /opt

    // The app's data folder: <roaming>/com.harlix/Harlix
    QString appDataFolder() const;

private:
    std::optional<QString> get(const char* name) const;
    QString home() const;

    Lookup env_;
};

}  // namespace harlix
