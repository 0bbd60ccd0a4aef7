#pragma once

#include "platform/LoginItem.h"

#include <QString>
#include <QStringList>

#include <optional>

// Start at login through the desktop's autostart folder ($XDG_CONFIG_HOME/autostart, by
// default ~/.config/autostart): one desktop entry of ours that starts `program`.
class XdgLoginItem : public LoginItem {
public:
    // `configHome` empty: $XDG_CONFIG_HOME, else ~/.config, read at each call.
    explicit XdgLoginItem(QString program, QString configHome = {});

    bool isEnabled() const override;
    // Writes our entry in place of whatever is at its path (a link there is replaced, never
    // written through).
    bool registerItem() override;
    bool unregisterItem() override;
    QString lastFailure() const override { return m_failure; }

    // Where our entry lives.
    QString entryPath() const;

    static constexpr char kEntryName[] = "brisko-desk.desktop";

    // The Exec value that starts `program` with no arguments, quoted as desktop entries
    // require; none for a path no entry can hold (a line break, or not absolute). A "%" is
    // written "%%", as the desktop entry standard reads it; GLib looks for the program
    // before it undoes that, so such a path is started through env.
    static std::optional<QString> execValue(const QString& program);
    // The program an Exec value starts (its first argument, unquoted, or the program env
    // starts); none when the value cannot be read.
    static std::optional<QString> execProgram(const QString& value);

private:
    QString configHome() const;
    bool fail(const QString& why);

    QString m_program;
    QString m_configHome;
    QString m_failure;
};
