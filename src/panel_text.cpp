#include "panel_text.h"

#include "utf8_text.h"

CPanelText::CPanelText(const char* template_line) : m_template(template_line) {}

CPanelText::~CPanelText()
{
    cairo_scaled_font_destroy(m_font);
}

void CPanelText::use(cairo_t* cr, const char* family, double size)
{
    if (m_font && size == m_size) {
        cairo_set_scaled_font(cr, m_font);
        return;
    }
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_scaled_font_destroy(m_font);
    m_font = cairo_scaled_font_reference(cairo_get_scaled_font(cr));
    m_size = size;
    m_nGlyphs = 0;
    cairo_scaled_font_text_extents(m_font, m_template, &m_extents);
}

const cairo_text_extents_t& CPanelText::template_extents() const
{
    return m_extents;
}

CPanelText::Glyph CPanelText::look_up(char32_t code, std::string_view character)
{
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    Glyph found{code, 0, 0};
    if (cairo_scaled_font_text_to_glyphs(m_font, 0, 0, character.data(), int(character.size()), &glyphs, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count == 1) {
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(m_font, glyphs, 1, &extents);
        found = {code, glyphs[0].index, extents.x_advance};
    }
    cairo_glyph_free(glyphs);
    return found;
}

CPanelText::Glyph CPanelText::glyph(char32_t code, std::string_view character)
{
    for (size_t i = 0; i < m_nGlyphs; ++i)
        if (m_glyphs[i].code == code)
            return m_glyphs[i];
    const Glyph found = look_up(code, character);
    if (m_nGlyphs < kGlyphs)
        m_glyphs[m_nGlyphs++] = found;
    return found;
}

void CPanelText::add(double x, double y, std::string_view text)
{
    while (!text.empty() && m_nRun < kRun) {
        const cli::Utf8Character c = cli::first_character(text);
        const size_t length = c.length ? c.length : 1;  // the panel's own texts are whole UTF-8
        const Glyph g = glyph(c.code, text.substr(0, length));
        m_run[m_nRun++] = {g.index, x, y};
        x += g.advance;
        text.remove_prefix(length);
    }
}

void CPanelText::show(cairo_t* cr)
{
    cairo_show_glyphs(cr, m_run, int(m_nRun));
    m_nRun = 0;
}
