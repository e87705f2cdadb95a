#pragma once
// The sounds of finished work: the completion sounds of action tokens (1, 2 copy complete; 3 move
// to trash; 4 empty trash; 5 bezel tick) and the sound of a finished check that a menu plug-in
// plays (the freedesktop sound event "complete"). The player is set by the application (it needs
// the sound system); without one, nothing plays. Main thread only.

#include <QString>
#include <functional>

class ZKSystemSound {
public:
    static ZKSystemSound &sharedInstance();
    enum Sound { CopyComplete, MoveToTrash, EmptyTrash, BezelTick, Complete };
    void setPlayer(std::function<void(Sound)> player) { m_player = std::move(player); }
    void playCopyCompleteSound() { play(CopyComplete); }
    void playMoveToTrashSound() { play(MoveToTrash); }
    void playEmptyTrashSound() { play(EmptyTrash); }
    void playBezelTickSound() { play(BezelTick); }
    void playCompleteSound() { play(Complete); }

    // The event of the freedesktop sound theme each sound plays.
    static QString eventName(Sound s);
    // The desktop's player: the sound theme's event through libcanberra's canberra-gtk-play, started
    // on its own so that nothing waits for the sound; where that program is missing, nothing plays.
    static std::function<void(Sound)> soundThemePlayer();

private:
    void play(Sound s)
    {
        if (m_player)
            m_player(s);
    }
    std::function<void(Sound)> m_player;
};
