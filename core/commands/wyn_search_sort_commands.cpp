/*
 * Passes typed keys and sort requests on to the active panel. The two search commands reach the
 * search field through `searcher_of`, which throws when the context, panel or field is missing;
 * new text is built from the panel's filter, not from the field.
 */
#include "core/commands/wyn_search_sort_commands.h"

#include <string>

#include "core/panel/wyn_context.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_unicode.h"
#include "wyn_view_ctrl.h"

namespace wyn::command {

namespace {

constexpr const char* c_no_searcher = "no searcher field for activate";

wyn_search_ctrl& searcher_of(const std::shared_ptr<wyn_command_context>& context)
{
    wyn_context* view = context ? context->active_view : nullptr;
    wyn_search_ctrl* searcher = view ? view->get_searcher() : nullptr;
    if (!searcher) throw wyn_exception(status_error_internal, c_no_searcher);
    return *searcher;
}

// True for a character one may type into a name: no control character, no half of a
// surrogate pair.
bool is_typed_character(std::uint16_t c)
{
    // 0x7F to 0x9F are DEL and the C1 controls, 0xD800 to 0xDFFF the surrogates.
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

void wyn_search_activate_command::invoke()
{
    searcher_of(context_).set_focus();
}

void wyn_search_append_command::invoke()
{
    // Key 0 ends here, before the lookup that can throw.
    if (key_ == 0) return;
    wyn_search_ctrl& searcher = searcher_of(context_);
    if (!is_typed_character(key_)) return;
    wyn_context& view = *context_->active_view;
    std::string text = view.get_filter();
    text += unicode_to_wyn(std::wstring(1, static_cast<wchar_t>(key_)));
    if (view.apply_filter(text, false)) searcher.set_text(text);
}

void wyn_sort_command::invoke()
{
    wyn_context* view = context_ ? context_->active_view : nullptr;
    if (!view) throw wyn_exception(status_error_internal, "sort: no active view");
    // Size and time answer false here, so they leave brief mode before the sorting changes.
    if (view->is_brief_mode() && !support_brief_mode()) view->set_brief_mode(false, true);
    view->toggle_sorting_attribute(attribute_);
}

}  // namespace wyn::command
