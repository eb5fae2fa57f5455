#ifdef __CLING__
#pragma link off all globals;
#pragma link off all classes;
#pragma link off all functions;

#pragma link C++ class Head+;
#pragma link C++ class Vec+;
#pragma link C++ class Particle+;
#pragma link C++ class std::vector<Particle>+;
#pragma link C++ class Evt+;
#pragma link C++ class std::vector<Vec>+;
#endif
