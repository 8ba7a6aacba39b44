# Makes the sample game's music, chime, voice, movie and pictures in the install folder, with the same tools
# the tests make their fixtures with, so the repository carries no binary media. Runs at install time of
# the sample.
set(game "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(MAKE_DIRECTORY "${game}/BGM" "${game}/SFX" "${game}/Movies" "${game}/Voices")

function(make_sample_media output)
    if(EXISTS "${game}/${output}")
        return()
    endif()
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed)
        message(WARNING "The sample's ${output} could not be made (${failed}); the tour plays without it.")
    else()
        message(STATUS "Made: ${game}/${output}")
    endif()
endfunction()

make_sample_media(BGM/theme.ogg
    sox -n -r 44100 -c 2 "${game}/BGM/theme.ogg" synth 20 sine 220 sine 330 fade 0.5 20 1)
make_sample_media(SFX/chime.wav
    sox -n -r 44100 -c 2 "${game}/SFX/chime.wav" synth 0.5 pluck C5 fade 0 0.5 0.4)
make_sample_media(Voices/hello.ogg
    sox -n -r 44100 -c 2 "${game}/Voices/hello.ogg" synth 0.9 sine 440-660 fade 0.05 0.9 0.3)
make_sample_media(Movies/intro.mkv
    ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=s=640x360:r=25:d=5 -f lavfi -i sine=f=440:d=5
    -ac 2 -c:v mpeg4 -q:v 4 -c:a libvorbis "${game}/Movies/intro.mkv")

# The buttons' three looks, the trackbar's ball and the backlog's voice-replay button (a loudspeaker, lit
# while the pointer is on it).
file(MAKE_DIRECTORY "${game}/Images")
set(fill_up "#2a4a80")
set(fill_over "#3f6cb8")
set(fill_down "#1c3058")
foreach(look up over down)
    make_sample_media(Images/btn_${look}.png
        convert -size 200x48 "xc:${fill_${look}}" -fill none -stroke white -strokewidth 2
        -draw "rectangle 1,1 198,46" "${game}/Images/btn_${look}.png")
endforeach()
make_sample_media(Images/ball.png
    convert -size 16x16 xc:none -fill white -draw "circle 8,8 8,1" "${game}/Images/ball.png")
foreach(look up over)
    make_sample_media(Images/voice_${look}.png
        convert -size 40x28 "xc:${fill_${look}}" -fill white -draw "polygon 10,10 16,10 24,4 24,24 16,18 10,18"
        -fill none -stroke white -strokewidth 2 -draw "arc 22,8 32,20 -60,60" "${game}/Images/voice_${look}.png")
endforeach()
