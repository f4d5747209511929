#ifndef PROGRAM_H
#define PROGRAM_H

// The program's life: one main window, hidden until a phone has paired, and an event loop
// that ends when that window has been destroyed.
class Program
{
public:
    // Creates the main window and runs the event loop; returns the loop's result.
    static int run();
};

#endif // PROGRAM_H
