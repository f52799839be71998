// An empty gtkmm 2.4 window of the station's size, for the benchmark to set
// the station's memory beside: what the toolkit costs by itself.
#include <gtkmm.h>

int main(int argc, char** argv)
{
    Gtk::Main kit(argc, argv, true);
    Gtk::Window window;
    window.resize(360, 180);
    window.set_title("empty window");
    Gtk::Main::run(window);
    return 0;
}
