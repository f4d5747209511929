#ifndef PROGRAM_H
#define PROGRAM_H

// The program's life: one main window, hidden until a phone has paired, and an event loop
// that ends when that window has been destroyed, or when the program is told to end (a
// termination signal, the end of the desktop session); the window is then destroyed after
// the loop, so that its clean-up runs either way.
class Program
{
public:
    // Checks the folders, creates the main window and runs the event loop; returns the loop's
    // result, or 1 when the vault folder may not be used.
    static int run();

private:
    // Tells the user where the folders are when they are not beside the program, and what is
    // wrong with a folder it may not use. False when that folder is the vault.
    static bool checkFolders();
};

#endif // PROGRAM_H
