#ifdef __CLING__
#pragma link off all globals;
#pragma link off all classes;
#pragma link off all functions;

#pragma link C++ namespace JOKRAV;

#pragma link C++ class JLANG::JUUID+;
#pragma link C++ class JTOOLS::JRange<double>+;
#pragma link C++ struct JOKRAV::JRange_t+;

#pragma link C++ struct JOKRAV::start_run+;
#pragma link C++ struct JOKRAV::String+;
#pragma link C++ struct JOKRAV::detector+;
#pragma link C++ struct JOKRAV::muon_desc_file+;
#pragma link C++ struct JOKRAV::target+;
#pragma link C++ struct JOKRAV::XSecFile+;
#pragma link C++ struct JOKRAV::drawing+;
#pragma link C++ struct JOKRAV::calibration+;
#pragma link C++ struct JOKRAV::cut+;
#pragma link C++ struct JOKRAV::cut_primary+;
#pragma link C++ struct JOKRAV::cut_seamuon+;
#pragma link C++ struct JOKRAV::cut_in+;
#pragma link C++ struct JOKRAV::cut_nu+;
#pragma link C++ struct JOKRAV::generator+;
#pragma link C++ struct JOKRAV::physics+;
#pragma link C++ struct JOKRAV::simul+;
#pragma link C++ struct JOKRAV::spectrum+;
#pragma link C++ struct JOKRAV::can+;
#pragma link C++ struct JOKRAV::fixedcan+;
#pragma link C++ struct JOKRAV::genvol+;
#pragma link C++ struct JOKRAV::coord_origin+;
#pragma link C++ struct JOKRAV::tolvancut+;
#pragma link C++ struct JOKRAV::norma+;
#pragma link C++ struct JOKRAV::livetime+;
#pragma link C++ struct JOKRAV::flux+;
#pragma link C++ struct JOKRAV::seabottom+;
#pragma link C++ struct JOKRAV::depth+;
#pragma link C++ struct JOKRAV::DAQ+;
#pragma link C++ struct JOKRAV::K40+;
#pragma link C++ struct JOKRAV::tgen+;
#pragma link C++ struct JOKRAV::time_interval+;
#pragma link C++ struct JOKRAV::primary+;
#pragma link C++ struct JOKRAV::end_event+;
// JHead streams member-wise through a streamer of its own (JOKrav/JHeadStreamer.cc).
#pragma link C++ class JOKRAV::JHead-;

#pragma link C++ class std::vector<JOKRAV::simul>+;
#pragma link C++ class std::vector<JOKRAV::physics>+;
#pragma link C++ class std::vector<JOKRAV::flux>+;
#pragma link C++ class std::vector<JOKRAV::detector>+;

// Vectors of the header's terminal types: described here, so that the streamer registry
// finds them without asking ROOT's interpreter to build them at run time.
#pragma link C++ class std::vector<JLANG::JUUID>+;
#pragma link C++ class std::vector<JOKRAV::JRange_t>+;
#pragma link C++ class std::vector<JOKRAV::String>+;

// An input of a merged file, an entry of its tree "Provenance" (JOKrav/JProvenance.hh).
#pragma link C++ struct JOKRAV::JMergedInput+;
#endif
