#pragma once

#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

// The heart of brisko-native-host: relays between the browser's end (the host's stdin and
// stdout) and the running program's bridge socket. Plain QtCore and POSIX: the host
// program compiles it in.
//
// It says hello to the program with its browser's bundle identifier and its pid, sends
// the program's requests on to the extension under ids of its own, and hands the
// extension's answers back, and its reports of the browser's window focus. When the program is not
// there it tries again about once a second. A message from the program that does not fit the schema
// drops the program's connection; one from the browser ends the relay.
class NativeHostRelay {
public:
    // Without a `folder`, the program's private folder is looked up at every try, the
    // way the program finds it: the host may well start before the program.
    // `extension` is what the browser named as the extension it started us for (its
    // origin or id); empty: ours for that browser.
    NativeHostRelay(QString bundleID, int browserIn, int browserOut, QString folder = {},
                    QString extension = {});

    // Runs until the browser's side ends. The exit status: 0 when the browser closed its
    // end, 1 after a message that was refused or a failure on the browser's side.
    int run();

    void setRetryInterval(std::chrono::milliseconds interval) { m_retryInterval = interval; }

    // Requests the extension may leave unanswered before the relay gives up on this port.
    static constexpr qsizetype kMaxPending = 64;

private:
    struct Pending {
        qint64 generation;
        qint64 programId;
        bridge::Op op;
    };

    void connectToProgram();
    void dropProgram();
    // -1 to go on, else the exit status.
    int fromBrowser();
    // Ok, DropProgram or an exit status.
    int fromProgram();

    QString m_bundleID;
    QString m_extension;
    int m_in;
    int m_out;
    QString m_folder;
    std::chrono::milliseconds m_retryInterval{1000};
    int m_program = -1;
    qint64 m_generation = 0;
    qint64 m_nextBrowserId = 0;
    QHash<qint64, Pending> m_pending;
    // The extension's latest focus report, told again to each new connection.
    std::optional<bool> m_lastFocus;
    bridge::FrameReader m_fromBrowser{bridge::kMaxBrowserFrame};
    bridge::FrameReader m_fromProgram{bridge::kMaxProgramFrame};
};
