#include "TBuffer.h"
#include "TClass.h"
#include "TFile.h"
#include "TVirtualStreamerInfo.h"

#include "JOKrav/JHead.hh"

namespace JOKRAV {

/**
 * Member-wise streaming, exactly as ROOT's generated streamer does it.  When the header is
 * written into a file, the class descriptions of JHead and of every class it uses are first
 * tagged for that file.
 *
 * ROOT writes the description of a class into a file only when it streams an object of that
 * class: not for a class that only adds a base to another (physics, simul), and not for the
 * elements of a list that is empty.  A reader without this library then cannot read the
 * header ("object of class vector<JOKRAV::physics> read too few bytes").
 * TVirtualStreamerInfo::ForceWriteInfo tags a description together with those of the classes
 * of its bases and members, list elements included.
 */
void JHead::Streamer(TBuffer& buffer)
{
  if (buffer.IsReading()) {
    buffer.ReadClassBuffer(JHead::Class(), this);
  } else {
    if (TFile* file = dynamic_cast<TFile*>(buffer.GetParent())) {
      JHead::Class()->GetStreamerInfo()->ForceWriteInfo(file, true);
    }
    buffer.WriteClassBuffer(JHead::Class(), this);
  }
}

}  // namespace JOKRAV
