/*
 * Holds the text of the download window as constant data and hands it out by reference through one
 * accessor. The window's constructor walks the table by index and copies each title and
 * description into a label and a text box. The web address is read later, when a click handler
 * passes its fixed index to OpenEntry(). Position is therefore the one link between an entry and
 * its controls, and nothing here changes while the program runs.
 */
#include "Udownld/Catalogue.h"

namespace orvalo {

namespace {

// The order is a contract with the window: row i is paired with kEntryLayouts[i], the i-th title,
// button and text box, and the index written in that button's click handler. Index 3, for example,
// fills Label5 and Memo4, and CmdwscrClick() opens its address through OpenEntry(3). Moving a row
// here alone would put it in a place cut for another title: the one at index 4 is given 356 pixels
// from x = 28, so it reaches x = 384, past the buttons' left edge at 250, and its button sits 29
// pixels lower instead of beside it.
constexpr std::array<CatalogueEntry, kCatalogueSize> kCatalogue = {{
    {"Picture Album Keeper",
     "Advantages:\n"
     "   *** Sorts your pictures into albums that you\n"
     "        name and arrange yourself.\n"
     "   *** Reads JPEG and BMP pictures of any size.\n"
     "   *** Shows small previews of a whole album at\n"
     "        once, so you find a picture in seconds.\n"
     "   *** Prints one picture or a whole page of\n"
     "        previews on any printer.\n"
     "   *** Adds a caption and a date to each picture.\n"
     "   *** Finds pictures by caption, date or file name.\n"
     "   *** Never changes your picture files: albums\n"
     "        only point at them.\n"
     "   *** Hands a whole album to this screensaver\n"
     "        with one click.",
     "https://www.example.org/orvalo/album-keeper.html"},
    {"Desktop Jukebox",
     "Advantages:\n"
     "   *** Plays your WAV and MIDI files one after\n"
     "        another, in order or shuffled.\n"
     "   *** Keeps as many play lists as you like.\n"
     "   *** Sits quietly in a corner of the screen and\n"
     "        shows the title that is playing.\n"
     "   *** Sets the volume of each song, so loud and\n"
     "        soft files play alike.\n"
     "   *** Wakes you with a song of your choice at\n"
     "        the time you set.\n"
     "   *** Starts playing when the computer starts,\n"
     "        if you wish.\n"
     "   *** Small and fast: it runs well beside your\n"
     "        other programs.\n"
     "   *** Shares its play lists with this\n"
     "        screensaver.",
     "https://www.example.org/orvalo/desktop-jukebox.html"},
    {"Quick Picture Resizer",
     "Advantages:\n"
     "   *** Makes pictures smaller or larger in one\n"
     "        step, one at a time or a whole folder.\n"
     "   *** Keeps the shape of each picture, or fits\n"
     "        it to the size you give.\n"
     "   *** Saves JPEG pictures at the quality you\n"
     "        choose, to save disk space.\n"
     "   *** Turns BMP pictures into JPEG pictures and\n"
     "        back again.\n"
     "   *** Turns pictures a quarter turn at a time.\n"
     "   *** Writes the new pictures beside the old\n"
     "        ones and never overwrites a file.\n"
     "   *** Sizes pictures to your screen, ready for\n"
     "        this screensaver.",
     "https://www.example.org/orvalo/quick-resizer.html"},
    {"Wallpaper Shuffler",
     "Advantages:\n"
     "   *** Puts a new picture on your desktop every\n"
     "        day, every hour or whenever you start\n"
     "        the computer.\n"
     "   *** Chooses from your own pictures, in order\n"
     "        or at random.\n"
     "   *** Centres, stretches or tiles each picture,\n"
     "        as you prefer.\n"
     "   *** Fills the space around a small picture\n"
     "        with the colour you pick.\n"
     "   *** Remembers the wallpaper you had and puts\n"
     "        it back when you ask.\n"
     "   *** Uses the same picture lists as this\n"
     "        screensaver.",
     "https://www.example.com/orvalo/wallpaper-shuffler.html"},
    {"Slide Display for Shows and Kiosks",
     "Advantages:\n"
     "   *** Runs a slide show of your pictures on a\n"
     "        second screen or a shop window display.\n"
     "   *** Shows each picture for the time you set,\n"
     "        from one second to one hour.\n"
     "   *** Plays music behind the pictures.\n"
     "   *** Adds a line of your own text under every\n"
     "        picture: prices, opening hours, news.\n"
     "   *** Starts by itself when the computer starts\n"
     "        and runs day and night.\n"
     "   *** Locks the keyboard, so passers-by cannot\n"
     "        stop the show.\n"
     "   *** Fades softly from one picture to the\n"
     "        next.\n"
     "   *** Reads the pictures afresh each round, so\n"
     "        new files join the show at once.",
     "https://www.example.com/orvalo/slide-display.html"},
    {"PC Garbage Cleaner",
     "Advantages:\n"
     "   *** Finds the files your computer no longer\n"
     "        needs: temporary files, old backups and\n"
     "        left-overs of removed programs.\n"
     "   *** Shows every file before anything is\n"
     "        removed, with its size and its folder.\n"
     "   *** Moves what you choose to a safe folder\n"
     "        first, so you can bring it back.\n"
     "   *** Finds files you have stored twice.\n"
     "   *** Tells you which folders take up the most\n"
     "        space on your disk.\n"
     "   *** Sweeps on a day of the week that you\n"
     "        choose, or only when you ask.\n"
     "   *** Never touches your documents, pictures\n"
     "        or music.\n"
     "   *** Often frees hundreds of megabytes on the\n"
     "        first run.\n"
     "   *** Easy to use: one button starts the sweep.",
     "https://www.example.com/orvalo/garbage-cleaner.html"},
    {"OneCue",
     "Advantages:\n"
     "   *** Reminds you of birthdays, appointments\n"
     "        and anything else, with one note each.\n"
     "   *** Pops up a note at the time you set, with\n"
     "        a sound of your choice.\n"
     "   *** Repeats a note every day, week, month or\n"
     "        year.\n"
     "   *** Shows the whole week at a glance.\n"
     "   *** Snoozes a note for five minutes, an hour\n"
     "        or a day.\n"
     "   *** Keeps every note in one small file that\n"
     "        you can copy to another computer.\n"
     "   *** Starts with the computer and waits out of\n"
     "        sight until a note is due.",
     "https://www.example.org/orvalo/onecue.html"},
}};

}  // namespace

// Returning the whole array by const reference lets callers index it without copying, and the size
// in the type keeps their loops tied to kCatalogueSize.
const std::array<CatalogueEntry, kCatalogueSize>& Catalogue() {
  // The table is a compile-time constant with static storage, so the reference stays valid for the
  // whole run and can be used even during start-up. Indexing it with [] is not range-checked: an
  // index must lie in 0 to 6.
  return kCatalogue;
}

}  // namespace orvalo
