// kanademo: a window that shows two lines of hiragana in two fonts and
// colours, each centred on the window by its own ink.
#include <gtkmm.h>


#include "version_option.h"

namespace {

const char kUsage[] =
    "Usage: kanademo [GTK-OPTION...]\n"
    "Shows two lines of hiragana in a window, a check of the Japanese fonts\n"
    "that sorami needs.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "The GTK options, such as --display=DISPLAY, are the toolkit's.\n";

struct KanaLine {
    const char* text;
    const char* family;
    double points;
    const char* colour;
};

const KanaLine kLines[] = {
    {"あいうえお", "Serif", 20.0, "white"},
    {"かきくけこ", "Monospace", 24.0, "red"},
};
// Above the first line's ink and between one line's ink and the next.
const double kGap = 10.0;

} // namespace

class MyDrawArea : public Gtk::DrawingArea {
protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
    double show_centred(const Cairo::RefPtr<Cairo::Context>& cr, const KanaLine& line,
                        double resolution, double top);
};

bool MyDrawArea::on_draw(const Cairo::RefPtr<Cairo::Context>& cr)
{
    const double resolution = get_pango_context()->get_resolution();
    Gdk::Cairo::set_source_rgba(cr, Gdk::RGBA("black"));
    cr->paint();
    double y = kGap;
    for (const KanaLine& line : kLines)
        y += show_centred(cr, line, resolution, y) + kGap;
    return true;
}

// Draws the line with the top of its ink at `top`, centred on the area by its
// own ink width, and returns the height of that ink.
double MyDrawArea::show_centred(const Cairo::RefPtr<Cairo::Context>& cr, const KanaLine& line,
                                double resolution, double top)
{
    cr->select_font_face(line.family, Cairo::FONT_SLANT_NORMAL, Cairo::FONT_WEIGHT_NORMAL);
    cr->set_font_size(resolution * line.points / 72);
    Gdk::Cairo::set_source_rgba(cr, Gdk::RGBA(line.colour));
    Cairo::TextExtents ink;
    cr->get_text_extents(line.text, ink);
    cr->move_to(double(get_width() / 2) - ink.width / 2.0 - ink.x_bearing, top - ink.y_bearing);
    cr->show_text(line.text);
    return ink.height;
}

class MainWin : public Gtk::Window {
public:
    MainWin();

private:
    MyDrawArea m_drawarea;
};

MainWin::MainWin()
{
    add(m_drawarea);
    show_all_children(true);
}

int main(int argc, char** argv)
{
    if (cli::answered_help_or_version("kanademo", kUsage, argc, argv))
        return 0;
    cli::prefer_japanese_fonts();
    Gtk::Main kit(argc, argv, true);
    MainWin mainwin;
    Gtk::Main::run(mainwin);
    return 0;
}
