<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="strip" tilewidth="128" tileheight="128" tilecount="6" columns="6">
 <image source="strip.png" width="768" height="128"/>
  <tile id="0">
   <properties>
    <property name="solid" type="bool" value="true"/>
   </properties>
  </tile>
  <tile id="2">
   <properties>
    <property name="coll_top" type="int" value="64"/>
    <property name="colour" value="red"/>
    <property name="draw_mode" type="int" value="1"/>
    <property name="slope" type="int" value="2"/>
    <property name="solid" type="int" value="0"/>
   </properties>
  </tile>
</tileset>
