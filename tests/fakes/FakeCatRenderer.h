/*
 * Keeps what the engine sends in three public lists, one each for configures, plays and play/pause
 * switches, so a test can check the order within a kind but not between kinds. Traffic the other
 * way runs through the one handler the engine installs, which sendBox calls before it returns.
 */
#pragma once

#include "cat/CatRenderer.h"

#include <QList>
#include <QPair>
#include <QStringList>

// Records every call the engine makes into the page; sends boxes when the test says.
class FakeCatRenderer : public CatRenderer {
public:
    struct Played {
        QString name;
        int facing = 1;
        bool restart = false;
        std::optional<CatSwatMove> swat;
        double at = 0; // by `clock`, when set
    };

    void configure(const QString& breed, const QString& style) override {
        configures.push_back({breed, style});
    }
    void play(const QString& name, int facing, bool restart,
              const std::optional<CatSwatMove>& swat) override {
        // Without a clock the stamp is 0, the same as a play at time zero.
        plays.push_back({name, facing, restart, swat, clock ? clock() : 0.0});
    }
    void setPlaying(bool playing) override { playingCalls.push_back(playing); }
    void setBoxHandler(std::function<void(const Rect&)> handler) override {
        m_boxHandler = std::move(handler);
    }

    void sendBox(const Rect& box) {
        if (m_boxHandler)
            m_boxHandler(box);
    }
    QStringList names() const {
        QStringList out;
        for (const Played& p : plays)
            out << p.name;
        return out;
    }
    // Before the first play this gives an empty name and facing 1.
    Played last() const { return plays.isEmpty() ? Played{} : plays.last(); }
    // Clears the logs only; the clock and the box handler stay in place.
    void clear() {
        plays.clear();
        playingCalls.clear();
        configures.clear();
    }

    // Stamps the plays, when the test sets it.
    std::function<double()> clock;
    QList<QPair<QString, QString>> configures;
    QList<Played> plays;
    QList<bool> playingCalls;

private:
    std::function<void(const Rect&)> m_boxHandler;
};
