#pragma once

// How long the user has left the keyboard and mouse alone.
class IdleTime {
public:
    virtual ~IdleTime();
    // Seconds since the last key press, pointer move, click or scroll; 0 when unknown.
    virtual double secondsSinceLastInput() const = 0;
};
